#include "audio/readFLAC.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

namespace valix {

namespace {

// Longest accepted track: 131 minutes, named "2 h 10" in the message.
constexpr std::uint64_t limitSeconds = 7860;

// Upper bound on sample frames per input byte used to size the up-front reservation. Real
// music compresses to well over a byte per stereo frame; a total-samples field beyond this
// ratio is only believed as far as frames actually arrive (the channels then grow
// geometrically), so a lying header cannot claim gigabytes from a small file.
constexpr std::uint64_t plausibleFramesPerByte = 4;

// ID3v2 tag header: "ID3", version (2 bytes), flags, size as four 7-bit bytes; a set footer
// flag adds a 10-byte footer after the tag body (ID3v2.4 informal standard, section 3.1).
constexpr std::size_t id3HeaderBytes = 10;
constexpr std::uint8_t id3FooterFlag = 0x10;
constexpr std::size_t flacMarkerBytes = 4;
constexpr std::uint8_t metadataTypeMask = 0x7F;  // the top bit marks the last metadata block

// Offset of the "fLaC" marker once a leading ID3v2 tag (if any) is skipped.
std::size_t skipID3v2(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < id3HeaderBytes || std::memcmp(bytes.data(), "ID3", 3) != 0) return 0;
  const std::uint8_t* h = bytes.data();
  const std::size_t bodyBytes = (static_cast<std::size_t>(h[6] & 0x7F) << 21) |
                                (static_cast<std::size_t>(h[7] & 0x7F) << 14) |
                                (static_cast<std::size_t>(h[8] & 0x7F) << 7) | (h[9] & 0x7F);
  const std::size_t footerBytes = (h[5] & id3FooterFlag) ? id3HeaderBytes : 0;
  return std::min(bytes.size(), id3HeaderBytes + bodyBytes + footerBytes);
}

// Everything the callbacks share: the input, what STREAMINFO said, the growing output, and
// whatever went wrong inside libFLAC.
struct flacSession {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
  bool haveStreamInfo = false;
  unsigned bitsPerSample = 0;
  unsigned rateHz = 0;
  std::uint64_t totalSamples = 0;
  double sampleScale = 0;
  bool damaged = false;
  std::exception_ptr thrown;  // carried across the C frames of libFLAC, rethrown after
  stereo out;
};

flacSession& sessionOf(void* client) { return *static_cast<flacSession*>(client); }

FLAC__StreamDecoderReadStatus readBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                        std::size_t* count, void* client) {
  flacSession& s = sessionOf(client);
  const std::size_t n = std::min(*count, s.bytes.size() - s.pos);
  std::copy_n(s.bytes.data() + s.pos, n, buffer);
  s.pos += n;
  *count = n;
  return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus seekTo(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                     void* client) {
  flacSession& s = sessionOf(client);
  if (offset > s.bytes.size()) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  s.pos = static_cast<std::size_t>(offset);
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus tellPosition(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                           void* client) {
  *offset = sessionOf(client).pos;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus streamLength(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                             void* client) {
  *length = sessionOf(client).bytes.size();
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool atEnd(const FLAC__StreamDecoder*, void* client) {
  const flacSession& s = sessionOf(client);
  return s.pos >= s.bytes.size();
}

// Appends one decoded frame: output channel c takes decoded channel c, or the last one when the
// frame has fewer channels.
FLAC__StreamDecoderWriteStatus writeFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* client) {
  flacSession& s = sessionOf(client);
  const unsigned channels = frame->header.channels;
  if (s.damaged || channels == 0) {
    s.damaged = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  const std::size_t frames = frame->header.blocksize;
  try {
    for (unsigned c = 0; c < 2; ++c) {
      const FLAC__int32* in = buffer[std::min(c, channels - 1)];
      channelData& channel = s.out.ch[c];
      const std::size_t start = channel.size();
      channel.resize(start + frames);
      float* out = channel.data() + start;
      for (std::size_t j = 0; j < frames; ++j) out[j] = static_cast<float>(in[j] * s.sampleScale);
    }
  } catch (...) {
    s.thrown = std::current_exception();
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void readMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client) {
  if (block->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  flacSession& s = sessionOf(client);
  const FLAC__StreamMetadata_StreamInfo& info = block->data.stream_info;
  s.haveStreamInfo = true;
  s.bitsPerSample = info.bits_per_sample;
  s.rateHz = info.sample_rate;
  s.totalSamples = info.total_samples;
}

// libFLAC reports lost sync, bad headers, CRC mismatches and unparseable data here; any of them
// makes the file damaged, since going on would give a track with a hole or a missing end.
void noteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
  sessionOf(client).damaged = true;
}

struct decoderDeleter {
  void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};
using decoderPtr = std::unique_ptr<FLAC__StreamDecoder, decoderDeleter>;

// Opens the stream and reads its metadata; false when it is not a FLAC stream we can read.
bool openStream(FLAC__StreamDecoder* decoder, flacSession& s) {
  if (FLAC__stream_decoder_init_stream(decoder, readBytes, seekTo, tellPosition, streamLength,
                                       atEnd, writeFrame, readMetadata, noteError,
                                       &s) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    return false;
  }
  return FLAC__stream_decoder_process_until_end_of_metadata(decoder) && !s.damaged &&
         s.haveStreamInfo;
}

// The data ended exactly after the last decoded frame: nothing half-read is left behind.
bool endsAtFrameBoundary(const FLAC__StreamDecoder* decoder, const flacSession& s) {
  FLAC__uint64 position = 0;
  return FLAC__stream_decoder_get_decode_position(decoder, &position) && position == s.bytes.size();
}

}  // namespace

result<decoded> readFLAC(std::span<const std::uint8_t> bytes) {
  // The stream must start (after an optional ID3v2 tag) with "fLaC" and a STREAMINFO block.
  const std::span<const std::uint8_t> stream = bytes.subspan(skipID3v2(bytes));
  if (stream.size() <= flacMarkerBytes || std::memcmp(stream.data(), "fLaC", 4) != 0 ||
      (stream[flacMarkerBytes] & metadataTypeMask) != FLAC__METADATA_TYPE_STREAMINFO) {
    return fail("fichier FLAC invalide");
  }

  decoderPtr decoder(FLAC__stream_decoder_new());
  if (!decoder) return fail("fichier FLAC invalide");
  flacSession s;
  s.bytes = stream;
  if (!openStream(decoder.get(), s)) return fail("fichier FLAC invalide");
  if (s.bitsPerSample < 4 || s.bitsPerSample > 32 || s.rateHz == 0) {
    return fail("format FLAC non pris en charge");
  }
  s.sampleScale = std::ldexp(1.0, 1 - static_cast<int>(s.bitsPerSample));

  const std::uint64_t limitFrames = limitSeconds * s.rateHz;
  const std::uint64_t reserveFrames =
      std::min({limitFrames, s.totalSamples,
                plausibleFramesPerByte * static_cast<std::uint64_t>(stream.size())});
  s.out.ch[0].reserve(reserveFrames);
  s.out.ch[1].reserve(reserveFrames);

  for (;;) {
    const bool ok = FLAC__stream_decoder_process_single(decoder.get());
    if (s.thrown) std::rethrow_exception(s.thrown);
    const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder.get());
    // libFLAC reports the end of the data inside a frame as a failed step; at a frame boundary
    // the step succeeds and only the state says the stream has ended.
    if (!ok || s.damaged) return fail("fichier FLAC endommagé");
    if (s.out.frames() > limitFrames) return fail("fichier trop long (2 h 10 maximum)");
    if (state == FLAC__STREAM_DECODER_END_OF_STREAM) {
      if (!endsAtFrameBoundary(decoder.get(), s)) return fail("fichier FLAC endommagé");
      break;
    }
  }
  return decoded{static_cast<int>(s.rateHz), std::move(s.out)};
}

}  // namespace valix
