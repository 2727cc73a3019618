#include "spatial/roomIRs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dsp/biquad.h"
#include "dsp/reverb.h"
#include "spatial/headSet.h"
#include "spatial/roomGeometry.h"

namespace valix {

namespace {

// The rate of the worked reference numbers (tail at sample 1200, responses of 46,080 samples).
constexpr int rateHz = 48000;

opts roomOpts(double size, double room) {
  opts o = defaultOpts();
  o.size = size;
  o.room = room;
  return o;
}

struct lengthCase {
  double size;
  std::size_t samples;  // int((0.15 + 0.25 + 1.4·size)·48000), truncated
};

TEST(roomIRs, fourResponsesOfTheRoomsLength) {
  // 0.15 + 1.65 falls just below 1.8 in floating point: 86,399, not 86,400.
  const lengthCase cases[] = {{0.4, 46080}, {0, 19200}, {1, 86399}};
  for (const auto& c : cases) {
    const auto irs = roomIRs(rateHz, roomOpts(c.size, 0.3));
    for (const auto& ir : irs) EXPECT_EQ(ir.size(), c.samples) << c.size;
  }
}

// Sample after which no direct sound or reflection contributes: the latest reflection's delay
// plus the largest onset delay of the data (31.25 samples at 44.1 kHz, 34 at 48 kHz), the 140
// taps and the 64 samples given to the reflection low-pass, plus 300 samples for the distance
// low-pass's ringing to die below 1e-15 (its poles lie well inside the unit circle at cut-offs
// of 7.5 kHz and above).
std::size_t echoesEnd(const opts& o) {
  const roomShape r = roomOf(o.size);
  double last = 0;
  for (double az : {-o.angle, o.angle})
    for (const reflection& e :
         reflections(r, speakerPosition(r, az, o.height, o.dist), o.dist, o.room, rateHz))
      last = std::max(last, e.delaySamples);
  return static_cast<std::size_t>(last) + 35 + 140 + 64 + 300;
}

TEST(roomIRs, lateResponseIsTheSeededTailAtItsLevel) {
  const opts o = roomOpts(0.4, 0.3);
  const auto irs = roomIRs(rateHz, o);
  const std::size_t from = echoesEnd(o);
  ASSERT_LT(from, irs[0].size() / 2);
  // Defaults: level 0.3·1.8·2.5/2.5 = 0.54 from sample int(0.025·48000) = 1200; seeds 1, 2 for
  // the left loudspeaker's ears, 11, 12 for the right's; distance low-pass at 16,250 Hz.
  const std::uint64_t seeds[] = {1, 2, 11, 12};
  for (std::size_t k = 0; k < 4; ++k) {
    std::vector<double> tailOnly(irs[k].size(), 0.0);
    const auto tail = reverb(rateHz, seeds[k], 0.81);
    for (std::size_t i = 0; i < tail.size() && 1200 + i < tailOnly.size(); ++i)
      tailOnly[1200 + i] = 0.54 * tail[i];
    const auto want = lowpass(tailOnly, rateHz, 16250);
    // Samples of order 1e-3; the only difference is the echoes' vanishing filter ringing.
    for (std::size_t i = from; i < want.size(); ++i)
      ASSERT_NEAR(irs[k][i], want[i], 1e-14) << k << " at " << i;
  }
}

TEST(roomIRs, roomZeroRemovesTheTailAndLeavesMirrorImages) {
  const opts o = roomOpts(0.4, 0);
  const auto irs = roomIRs(rateHz, o);
  for (const auto& ir : irs) {
    double late = 0;
    for (std::size_t i = echoesEnd(o); i < ir.size(); ++i) late = std::max(late, std::abs(ir[i]));
    EXPECT_LT(late, 1e-15);
  }
  // The room is symmetric about the listener and the HRTF set about the median plane: the left
  // loudspeaker at the left ear is the right one at the right ear. Interpolation weights of
  // mirrored azimuths round differently, hence 1e-12 rather than equality.
  double peak = 0;
  for (double v : irs[0]) peak = std::max(peak, std::abs(v));
  ASSERT_GT(peak, 0.1);
  for (std::size_t i = 0; i < irs[0].size(); ++i) {
    ASSERT_NEAR(irs[0][i], irs[3][i], 1e-12 * peak) << i;
    ASSERT_NEAR(irs[1][i], irs[2][i], 1e-12 * peak) << i;
  }
}

TEST(roomIRs, tailsOfTheTwoLoudspeakersDiffer) {
  const auto irs = roomIRs(rateHz, roomOpts(0.4, 0.3));
  // With a tail the mirror images hold only up to it: the seeds differ.
  double differs = 0;
  for (std::size_t i = 0; i < irs[0].size(); ++i)
    differs = std::max(differs, std::abs(irs[0][i] - irs[3][i]));
  EXPECT_GT(differs, 1e-3);
}

struct directCase {
  const char* name;
  double size, angle, height, dist;
  bool noHRTF;
  bool moved;  // the loudspeaker's position had to be clamped into the room
};

TEST(roomIRs, responseStartsWithTheDirectSoundFromTheNominalDirection) {
  const directCase cases[] = {
      {"defaults", 0.4, 60, 10, 2.5, false, false},
      {"loudspeaker moved inside the front wall", 0.4, 20, 0, 6, false, true},
      {"head model", 0.4, 30, -20, 1, true, false},
  };
  for (const auto& c : cases) {
    opts o = roomOpts(c.size, 0.3);
    o.angle = c.angle;
    o.height = c.height;
    o.dist = c.dist;
    o.noHRTF = c.noHRTF;
    const auto irs = roomIRs(rateHz, o);
    const hrtfSet set = headSet(rateHz, c.noHRTF);
    const roomShape r = roomOf(c.size);
    const double cutoffHz = 20000 - (c.dist - 1) * 2500;
    for (int f = 0; f < 2; ++f) {
      const double az = (2 * f - 1) * c.angle;
      // Before the first reflection arrives only the direct sound is there (the tail starts
      // 37 ms in, later than any first reflection of these rooms).
      const point3 p = speakerPosition(r, az, c.height, c.dist);
      const double u = std::hypot(p.x - r.listener.x, p.y - r.listener.y, p.z - r.listener.z);
      EXPECT_EQ(u < c.dist - 1e-9, c.moved) << c.name;
      double first = 1e9;
      for (const reflection& e : reflections(r, p, c.dist, 0.3, rateHz))
        first = std::min(first, e.delaySamples);
      const auto until = static_cast<std::size_t>(first);
      ASSERT_GT(until, 20u) << c.name;
      std::array<std::vector<double>, 2> direct{std::vector<double>(irs[0].size(), 0.0),
                                                std::vector<double>(irs[0].size(), 0.0)};
      set.place(direct, az, c.height, 1, 0, 0);
      for (std::size_t k = 0; k < 2; ++k) {
        const auto want = lowpass(direct[k], rateHz, cutoffHz);
        double peak = 0;
        for (std::size_t i = 0; i < until; ++i) {
          // Same operations in the same order on these samples: equal to rounding.
          ASSERT_NEAR(irs[2 * f + k][i], want[i], 1e-13)
              << c.name << ", response " << 2 * f + k << " at " << i;
          peak = std::max(peak, std::abs(want[i]));
        }
        EXPECT_GT(peak, 0.05) << c.name << ": no direct sound before the first reflection";
      }
    }
  }
}

}  // namespace

}  // namespace valix
