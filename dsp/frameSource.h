#pragma once
#include <cstddef>
#include <span>
#include <string>

namespace valix {

// A two-channel signal that the engines read stretch by stretch instead of holding it whole: a
// track already in memory, or a file read where it lies. Reads may come from several threads at
// once.
class frameSource {
 public:
  virtual ~frameSource() = default;

  // Frames of the signal.
  virtual std::size_t frames() const = 0;

  // Writes frames [begin, begin + count) of the left and right channels to left[0, count) and
  // right[0, count), full scale ±1; frames past the end are silence. A frame that cannot be read
  // is silence too, and failure() then says why.
  virtual void read(std::size_t begin, std::size_t count, float* left, float* right) const = 0;

  // Why some frames could not be read (the French message for the user), empty while all could.
  virtual std::string failure() const { return {}; }
};

// Two channels held in memory, read as a frameSource: as long as the longer one, the shorter one
// silent past its end. The samples must outlive it.
class spanSource final : public frameSource {
 public:
  spanSource(std::span<const float> left, std::span<const float> right)
      : left_(left), right_(right) {}

  std::size_t frames() const override;
  void read(std::size_t begin, std::size_t count, float* left, float* right) const override;

 private:
  std::span<const float> left_, right_;
};

}  // namespace valix
