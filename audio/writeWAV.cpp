#include "audio/writeWAV.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "audio/bufferedWriter.h"
#include "audio/fileSink.h"
#include "audio/pcm.h"
#include "audio/wavHeader.h"
#include "audio/wavTags.h"
#include "dsp/workers.h"

namespace valix {

namespace {

// Frames converted per step: large enough to amortise the loop, small enough for the stack.
constexpr std::size_t chunkFrames = 4096;
// Steps whose bytes go to the writer together: 0.75 MiB of 24-bit frames.
constexpr std::size_t chunksPerPiece = 32;
// Pieces in flight: the next one is converted while the previous one is written, in as much
// memory as one piece twice this size.
constexpr std::size_t pieceSlots = 2;

// Converts frames [begin, begin + n) of x to interleaved little-endian integers at `out`.
void convertChunk(const stereo& x, std::size_t begin, std::size_t n, int bits, std::uint8_t* out) {
  std::array<std::int32_t, chunkFrames> left;
  std::array<std::int32_t, chunkFrames> right;
  quantize(std::span(x.ch[0]).subspan(begin, n), bits, left);
  quantize(std::span(x.ch[1]).subspan(begin, n), bits, right);
  interleaveBytes(std::span(left).first(n), right, bits / 8, out);
}

// How many pieces have been written, in order, and whether the output has stopped (the sink
// failed, or a worker raised an exception): the workers wait on it for a free slot and for
// their turn to write.
class writtenPieces {
 public:
  // Waits until pieces [0, count) have been written; false once the output has stopped.
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return written_ >= count || stopped_; });
    return !stopped_;
  }

  // One more piece written; stopped says the output ends there.
  void add(bool stopped) {
    {
      const std::lock_guard lock(mutex_);
      ++written_;
      stopped_ = stopped_ || stopped;
    }
    changed_.notify_all();
  }

  // Wakes every waiting worker so that it gives up.
  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t written_ = 0;
  bool stopped_ = false;
};

}  // namespace

status writeWAVTo(byteSink& sink, int rateHz, int bits, const stereo& x, const tags& meta) {
  const std::size_t frames = x.frames();
  // Tags too large for what the size fields have left over are dropped rather than losing the
  // result itself.
  std::vector<std::uint8_t> tagChunks = wavTagChunks(meta);
  auto header = wavHeader(rateHz, bits, frames, tagChunks.size());
  if (!header && !tagChunks.empty()) {
    tagChunks.clear();
    header = wavHeader(rateHz, bits, frames);
  }
  if (!header) return std::unexpected(header.error());

  auto* given = dynamic_cast<bufferedWriter*>(&sink);
  std::optional<bufferedWriter> own;
  if (given == nullptr || given->capacity() < bufferedWriter::defaultBytes)
    given = &own.emplace(sink);
  bufferedWriter& out = *given;

  // A failure is kept by the writer and returned by flush; nothing is converted after one.
  if (!out.write(*header)) return out.flush();
  const auto frameBytes = 2 * static_cast<std::size_t>(bits / 8);
  constexpr std::size_t pieceFrames = chunksPerPiece * chunkFrames;
  const std::size_t pieces = (frames + pieceFrames - 1) / pieceFrames;
  const std::size_t slotBytes = std::min(frames, pieceFrames) * frameBytes;
  std::vector<std::uint8_t> bytes(std::min(pieces, pieceSlots) * slotBytes);
  std::array<std::atomic<std::size_t>, pieceSlots> convertedChunks{};
  writtenPieces written;
  // One set of threads for the whole signal: they take the chunks in order, and whoever
  // converts the last chunk of a piece writes it once the pieces before it are out, while the
  // others go on with the next piece in the other slot.
  shareWork((frames + chunkFrames - 1) / chunkFrames, processorCount(),
            [&](std::size_t c, unsigned) {
              const std::size_t piece = c / chunksPerPiece, slot = piece % pieceSlots;
              try {
                if (!written.waitFor(piece < pieceSlots ? 0 : piece - pieceSlots + 1)) return;
                const std::size_t pieceStart = piece * pieceFrames;
                const std::size_t pieceEnd = std::min(frames, pieceStart + pieceFrames);
                const std::size_t begin = c * chunkFrames;
                std::uint8_t* const slotStart = bytes.data() + slot * slotBytes;
                convertChunk(x, begin, std::min(chunkFrames, pieceEnd - begin), bits,
                             slotStart + (begin - pieceStart) * frameBytes);
                const std::size_t chunks = (pieceEnd - pieceStart + chunkFrames - 1) / chunkFrames;
                if (++convertedChunks[slot] < chunks || !written.waitFor(piece)) return;
                (void)out.write({slotStart, (pieceEnd - pieceStart) * frameBytes});
                convertedChunks[slot] = 0;
                written.add(out.failed());
              } catch (...) {
                written.stop();
                throw;
              }
            });
  (void)out.write(tagChunks);  // a failure is kept by the writer and returned by flush
  return out.flush();
}

status writeWAVFile(const std::string& path, int rateHz, int bits, const stereo& x,
                    const tags& meta) {
  return writeNewFile(path,
                      [&](fileSink& file) { return writeWAVTo(file, rateHz, bits, x, meta); });
}

}  // namespace valix
