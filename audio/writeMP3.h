#pragma once
#include <string>

#include "audio/error.h"
#include "audio/stereo.h"
#include "audio/tags.h"
#include "dsp/progress.h"

namespace valix {

// MP3 bit rates offered, in kb/s, best first.
inline constexpr int mp3Kbps[] = {320, 256, 192, 128};

// Encodes x at rateHz (44100 or 48000 Hz) as a constant-bit-rate joint-stereo MP3 of kbps
// (one of mp3Kbps) through LAME, from the 16-bit samples that a 16-bit WAV of x would hold,
// and writes it at path under a temporary name (see writeNewFile): first id3Tag(meta) (nothing
// when meta is empty), then the MP3 frames. The first frame carries LAME's information tag, so
// that players can trim the encoder's delay and padding. Fails with "encodage MP3 impossible"
// when LAME refuses the rate or the bit rate. Reports the frames encoded to `sink` as the phase
// "encodage MP3".
status writeMP3File(const std::string& path, int rateHz, int kbps, const stereo& x,
                    const tags& meta = {}, progress* sink = nullptr);

// The same MP3 made from a two-channel 16-bit PCM WAV file at wavPath (see pcm16File), read a
// stretch at a time, at the WAV's rate: byte for byte what writeMP3File gives for the signal
// that the WAV was written from. Fails as writeMP3File does, or with pcm16File's messages.
status writeMP3FromWAV(const std::string& path, const std::string& wavPath, int kbps,
                       const tags& meta = {}, progress* sink = nullptr);

}  // namespace valix
