#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/error.h"

namespace valix {

// A two-channel 16-bit integer PCM WAV file whose samples are read a stretch at a time, never
// the whole file at once: the window's result when an MP3 is to be made of it. The integers
// are handed over as stored, so an encoder sees exactly the samples the file holds.
class pcm16File {
 public:
  // Opens the file and walks its chunks up to "data". Fails with the path and the system's own
  // text when the file cannot be read, and with "encodage MP3 impossible : WAV 16 bits stéréo
  // attendu" when it is not a two-channel 16-bit integer PCM WAV file.
  static result<pcm16File> open(const std::string& path);

  int rateHz() const { return rateHz_; }
  // Frames that the "data" chunk declares; a file cut short gives fewer (see read).
  std::uint64_t frames() const { return frames_; }

  // Reads up to min(left.size(), right.size()) frames into left and right; returns how many
  // were read, 0 at the end of the samples or of the file. A read error gives the system's text.
  result<std::size_t> read(std::span<short> left, std::span<short> right);

 private:
  struct closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  pcm16File(std::string path, std::unique_ptr<std::FILE, closer> file)
      : path_(std::move(path)), file_(std::move(file)) {}

  std::string path_;
  std::unique_ptr<std::FILE, closer> file_;
  int rateHz_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t framesLeft_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace valix
