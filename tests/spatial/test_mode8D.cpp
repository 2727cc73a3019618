#include "spatial/mode8D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/conv.h"
#include "dsp/reverb.h"
#include "spatial/bandSplit.h"
#include "spatial/blockRenderer.h"
#include "spatial/hrtf.h"
#include "spatial/hrtfFloats.h"
#include "spatial/opts.h"
#include "spatial/sourcePair.h"
#include "spatial/trajectory.h"

namespace valix {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Uniform noise in [-amplitude, amplitude) from a seeded engine's top 53 bits.
std::vector<double> noise(std::size_t n, std::uint64_t seed, double amplitude) {
  std::mt19937_64 engine(seed);
  std::vector<double> x(n);
  for (double& v : x) v = amplitude * (2 * (static_cast<double>(engine() >> 11) * 0x1.0p-53) - 1);
  return x;
}

// A test track: different noise in each channel over a common low tone, so that the bass
// line, both bands and the difference between the channels all carry signal.
stereo track(std::size_t n, int rateHz) {
  std::vector<double> left = noise(n, 1, 0.3), right = noise(n, 2, 0.2);
  for (std::size_t i = 0; i < n; ++i) {
    const double tone = 0.4 * std::sin(2 * pi * 90 * static_cast<double>(i) / rateHz);
    left[i] += tone;
    right[i] += 0.8 * tone;
  }
  stereo x;
  x.ch[0] = narrowed(left);
  x.ch[1] = narrowed(right);
  return x;
}

template <class samples>
double energy(const samples& x) {
  double e = 0;
  for (const double v : x) e += v * v;
  return e;
}

double peak(const stereo& x) {
  double p = 0;
  for (const auto& c : x.ch)
    for (double v : c) p = std::max(p, std::abs(v));
  return p;
}

// Zero-padded copy of x to n samples.
std::vector<double> padded(const channelData& x, std::size_t n) {
  std::vector<double> y(n, 0.0);
  std::copy(x.begin(), x.end(), y.begin());
  return y;
}

// The bands as whole 32-bit arrays, computed the plain way (whole-array low-passes).
struct plainBands {
  std::vector<double> bass;                    // 32-bit values, held in doubles
  std::array<std::vector<double>, 2> full, high;
};

plainBands bandsOf(const stereo& x, int rateHz, double bassHz, std::size_t n) {
  plainBands b;
  std::vector<double> mid(n, 0.0);
  for (std::size_t i = 0; i < x.frames(); ++i) mid[i] = (double{x.ch[0][i]} + x.ch[1][i]) / 2;
  b.bass.assign(n, 0.0);
  if (bassHz > 0) {
    const std::vector<double> lo = lowpass(mid, rateHz, bassHz);
    for (std::size_t i = 0; i < n; ++i) b.bass[i] = static_cast<float>(lo[i]);
  }
  for (int c = 0; c < 2; ++c) {
    std::vector<double> v = padded(x.ch[c], n);
    for (std::size_t i = 0; i < n; ++i) v[i] = (v[i] - b.bass[i]) * 0.7;
    const std::vector<double> lo = lowpass(v, rateHz, 3500);
    b.full[c].resize(n);
    b.high[c].resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      b.full[c][i] = static_cast<float>(v[i]);
      b.high[c][i] = static_cast<float>(v[i] - lo[i]);
    }
  }
  return b;
}

opts baseOpts() {
  opts o = defaultOpts();
  o.room = 0.18;
  return o;
}

// ---------------------------------------------------------------------------------------------

struct gainCase {
  double in, bass, moving, gain;
};

class loudness : public testing::TestWithParam<gainCase> {};

TEST_P(loudness, matchesTheInputEnergyUpToFour) {
  const gainCase c = GetParam();
  // One square root and one division of exact inputs: a few ulps.
  EXPECT_NEAR(loudnessGain(c.in, c.bass, c.moving), c.gain, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(mode8D, loudness,
                         testing::Values(gainCase{4, 1, 3, 1}, gainCase{100, 50, 50, 1},
                                         gainCase{1, 0, 0.25, 2}, gainCase{1, 0.25, 0, 2},
                                         gainCase{1, 0, 1.0 / 16, 4}, gainCase{1, 0, 1e-6, 4},
                                         gainCase{1, 0, 0, 4}, gainCase{0, 0, 0, 0},
                                         gainCase{1, 2, 2, 0.5}));

// ---------------------------------------------------------------------------------------------

struct lengthCase {
  int rateHz;
  std::size_t inFrames;
  std::size_t outFrames;  // int(1.5·rate) + input
};

class outputLength : public testing::TestWithParam<lengthCase> {};

TEST_P(outputLength, isTheInputPlusOneAndAHalfSeconds) {
  const lengthCase c = GetParam();
  const stereo x = track(c.inFrames, c.rateHz);
  const stereo y = mode8D(c.rateHz, x, baseOpts(), 2);
  ASSERT_EQ(y.ch[0].size(), c.outFrames);
  ASSERT_EQ(y.ch[1].size(), c.outFrames);
  if (c.inFrames == 0)
    EXPECT_EQ(peak(y), 0);
  else
    EXPECT_GT(peak(y), 0);
}

INSTANTIATE_TEST_SUITE_P(mode8D, outputLength,
                         testing::Values(lengthCase{48000, 4800, 76800},
                                         lengthCase{44100, 1000, 67150},
                                         lengthCase{22050, 777, 33852},
                                         lengthCase{44100, 0, 66150}));

// ---------------------------------------------------------------------------------------------
// A source held straight ahead through the spherical-head model: both ears then hear every
// moving band exactly 8 samples late through a unit impulse, so the whole rendering can be
// written down from the plain bands, the tail and the mixing rules.

struct staticCase {
  const char* name;
  double bass, room, wet, contrast;
  double rightScale;  // right channel = rightScale × left channel when not 0
};

class staticFront : public testing::TestWithParam<staticCase> {};

TEST_P(staticFront, equalsTheRenderingWrittenOut) {
  const staticCase c = GetParam();
  constexpr int fs = 44100;
  constexpr std::size_t inFrames = 9000;
  stereo x = track(inFrames, fs);
  if (c.rightScale != 0)
    for (std::size_t i = 0; i < inFrames; ++i)
      x.ch[1][i] = static_cast<float>(c.rightScale * x.ch[0][i]);
  opts o = baseOpts();
  o.noHRTF = true;
  o.path = "cercle";
  o.dir = 0;
  o.spread = 0;
  o.bass = c.bass;
  o.room = c.room;
  o.wet = c.wet;
  o.contrast = c.contrast;
  const stereo y = mode8D(fs, x, o, 2);

  const std::size_t n = inFrames + 66150;
  const plainBands b = bandsOf(x, fs, c.bass, n);
  constexpr std::size_t lat = 8;  // the model's onset delay; its impulse peaks at tap 0
  const double treble = c.contrast * 0.6;
  std::vector<double> moving(n, 0.0);
  for (std::size_t v = lat; v < n; ++v)
    for (int s = 0; s < 2; ++s) moving[v] += b.full[s][v - lat] + treble * b.high[s][v - lat];
  const double g = std::min(std::sqrt((energy(x.ch[0]) + energy(x.ch[1])) /
                                      (energy(b.bass) + 2 * energy(moving) + 1e-20)),
                            4.0);
  std::vector<double> mid(inFrames);
  for (std::size_t i = 0; i < inFrames; ++i) mid[i] = (double{x.ch[0][i]} + x.ch[1][i]) / 2;
  ASSERT_EQ(y.frames(), n);
  double worst = 0;
  double largest = 0;
  for (int u = 0; u < 2; ++u) {
    std::vector<double> rev(n, 0.0);
    if (c.room > 0) {
      const std::vector<double> r = conv(mid, reverb(fs, 10 + u, 1.4));
      std::copy_n(r.begin(), std::min(r.size(), n), rev.begin());
    }
    for (std::size_t v = 0; v < n; ++v) {
      const double a = moving[v] + (v >= lat ? b.bass[v - lat] : 0.0) + c.room * 0.45 * rev[v];
      const double dry = v < inFrames ? x.ch[u][v] : 0.0;
      const double want = a * c.wet * g + dry * (1 - c.wet);
      worst = std::max(worst, std::abs(y.ch[u][v] - want));
      largest = std::max(largest, std::abs(want));
    }
  }
  ASSERT_GT(largest, 0);
  // The rendering keeps its bands in 32-bit floats (relative rounding 6e-8 of the input's
  // level) and blends them in 32 bits; the written-out version blends in 64 bits. 1e-6 of the
  // larger of the output's peak and the scaled input's peak covers both; a wrong delay, band,
  // gain or tail would be off by a sizeable fraction of the signal.
  const double level = std::max(largest, c.wet * g * peak(x));
  EXPECT_LT(worst, 1e-6 * level);
}

INSTANTIATE_TEST_SUITE_P(
    mode8D, staticFront,
    testing::Values(staticCase{"defaults", 120, 0.18, 0.85, 0.6, 0},
                    staticCase{"noBassSplit", 0, 0.18, 0.85, 0.6, 0},
                    staticCase{"dryRoomFullyWet", 120, 0, 1, 0.6, 0},
                    staticCase{"noContrast", 200, 0.5, 0.5, 0, 0},
                    // The channels nearly cancel: the processed sound is 1/2000 of the input's
                    // level, and only the cap of 4 on the gain keeps it from being blown up.
                    staticCase{"gainCappedAtFour", 0, 0, 1, 0, -0.999}),
    [](const testing::TestParamInfo<staticCase>& i) { return std::string(i.param.name); });

TEST(mode8D, cappedGainLeavesTheNearlyCancelledRenderingQuiet) {
  constexpr int fs = 44100;
  stereo x = track(9000, fs);
  for (std::size_t i = 0; i < x.frames(); ++i) x.ch[1][i] = static_cast<float>(-0.999 * x.ch[0][i]);
  opts o = baseOpts();
  o.bass = 0;
  o.room = 0;
  o.wet = 1;
  o.spread = 0;  // one point: the channels cancel in the moving sound
  const stereo y = mode8D(fs, x, o, 2);
  const double in = energy(x.ch[0]) + energy(x.ch[1]);
  const double out = energy(y.ch[0]) + energy(y.ch[1]);
  // Brought to the input's loudness the output would carry its energy; capped, far less.
  EXPECT_GT(out, 0);
  EXPECT_LT(out, in / 100);
}

// ---------------------------------------------------------------------------------------------

TEST(mode8D, dryOnlyGivesTheInputPaddedWithSilence) {
  constexpr int fs = 44100;
  const stereo x = track(5000, fs);
  opts o = baseOpts();
  o.wet = 0;
  const stereo y = mode8D(fs, x, o, 2);
  for (int c = 0; c < 2; ++c) EXPECT_EQ(widened(y.ch[c]), padded(x.ch[c], 5000 + 66150));
}

TEST(mode8D, resultDoesNotDependOnTheNumberOfWorkers) {
  constexpr int fs = 44100;
  const stereo x = track(40000, fs);
  opts o = baseOpts();
  o.turn = 0.7;  // fast motion: every block sees new directions
  o.path = "vertical";
  const stereo one = mode8D(fs, x, o, 1);
  ASSERT_GT(peak(one), 0);
  for (unsigned workers : {2u, 3u, 7u}) {
    SCOPED_TRACE(workers);
    const stereo many = mode8D(fs, x, o, workers);
    EXPECT_EQ(many.ch[0], one.ch[0]);
    EXPECT_EQ(many.ch[1], one.ch[1]);
  }
}

TEST(mode8D, reportsThePeakOfItsResultOrNaNOnOverflow) {
  constexpr int fs = 44100;
  struct row {
    const char* name;
    double amplitude, room;
    unsigned workers;
    bool overflows;  // finite 32-bit samples whose sums are not
  } rows[] = {{"with a room", 1, 0.18, 2, false},
              {"without", 1, 0, 3, false},
              {"huge samples", 3e38, 0.18, 2, true}};
  for (const row& r : rows) {
    stereo x = track(30000, fs);
    for (auto& ch : x.ch)
      for (float& v : ch) v = static_cast<float>(v * r.amplitude);
    opts o = baseOpts();
    o.room = r.room;
    double reported = 0;
    const stereo y = mode8D(fs, x, o, r.workers, nullptr, &reported);
    if (r.overflows) {
      EXPECT_TRUE(std::isnan(reported)) << r.name;
    } else {
      EXPECT_GT(reported, 0) << r.name;
      EXPECT_EQ(reported, peak(y)) << r.name;
    }
  }
}

TEST(mode8D, unknownPathsRenderLikeTheSphere) {
  constexpr int fs = 22050;
  const stereo x = track(8000, fs);
  opts o = baseOpts();
  o.turn = 0.5;
  const stereo sphere = mode8D(fs, x, o, 2);
  for (const char* name : {"spirale", "", "Sphere"}) {
    SCOPED_TRACE(name);
    o.path = name;
    const stereo y = mode8D(fs, x, o, 2);
    EXPECT_EQ(y.ch[0], sphere.ch[0]);
    EXPECT_EQ(y.ch[1], sphere.ch[1]);
  }
  // The path matters at all: the circle stays at ear level where the sphere rises.
  o.path = "cercle";
  EXPECT_NE(mode8D(fs, x, o, 2).ch[0], sphere.ch[0]);
}

TEST(mode8D, oppositeSensesAreMirrorImages) {
  // The HRTF set is exactly left-right symmetric, so with the same signal in both channels a
  // tour anticlockwise is the clockwise one with the ears exchanged. (No room: the two ears'
  // tails differ on purpose.)
  constexpr int fs = 22050;
  stereo x = track(6000, fs);
  x.ch[1] = x.ch[0];
  opts o = baseOpts();
  o.room = 0;
  o.turn = 0.4;
  o.dir = 1;
  const stereo clockwise = mode8D(fs, x, o, 2);
  o.dir = -1;
  const stereo anticlockwise = mode8D(fs, x, o, 2);
  double worst = 0;
  for (int u = 0; u < 2; ++u)
    for (std::size_t v = 0; v < clockwise.frames(); ++v)
      worst = std::max(worst, double{std::abs(clockwise.ch[u][v] - anticlockwise.ch[1 - u][v])});
  // Mirrored lookups blend the same measurements with weights that may differ in the last bits;
  // 32-bit filtering then rounds each side on its own: 1e-6 of the peak.
  EXPECT_LT(worst, 1e-6 * peak(clockwise));
  // The two senses do differ: the ears are not simply equal.
  EXPECT_NE(clockwise.ch[0], anticlockwise.ch[0]);
}

// ---------------------------------------------------------------------------------------------
// Bass split: a tone in both channels, the source passing the right ear (circle, a quarter
// turn in), heard through the spherical-head model, whose ears differ in level at every
// frequency (1.25 near, 0.75 far).

struct bassCase {
  double toneHz, bassHz;
  bool centred;
};

class bassSplit : public testing::TestWithParam<bassCase> {};

TEST_P(bassSplit, keepsOnlyTheLowTonesCentred) {
  const bassCase c = GetParam();
  constexpr int fs = 44100;
  const std::size_t n = 3 * fs / 2;
  stereo x;
  for (auto& ch : x.ch) {
    ch.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      ch[i] = static_cast<float>(0.5 * std::sin(2 * pi * c.toneHz * static_cast<double>(i) / fs));
  }
  opts o = baseOpts();
  o.noHRTF = true;
  o.path = "cercle";
  o.turn = 4;  // azimuth 90 (right) after one second
  o.spread = 0;
  o.contrast = 0;
  o.room = 0;
  o.wet = 1;
  o.bass = c.bassHz;
  const stereo y = mode8D(fs, x, o, 2);
  double left = 0, right = 0;
  for (std::size_t v = fs * 9 / 10; v < fs * 11 / 10; ++v) {
    left += double{y.ch[0][v]} * y.ch[0][v];
    right += double{y.ch[1][v]} * y.ch[1][v];
  }
  const double ratio = right / left;
  // A moving source at the right ear: (1.25/0.75)² ≈ 2.8 in energy, more where the far ear's
  // head shadow acts. Centred, only the residue of the split moves (the low-pass is not
  // phase-complementary: about a fifth of a 40 Hz tone stays in the moving band, times 0.7).
  if (c.centred) {
    EXPECT_NEAR(ratio, 1, 0.3);
  } else {
    EXPECT_GT(ratio, 2.0);
  }
}

INSTANTIATE_TEST_SUITE_P(mode8D, bassSplit,
                         testing::Values(bassCase{40, 300, true}, bassCase{40, 0, false},
                                         bassCase{3000, 300, false}, bassCase{1000, 120, false}));

// ---------------------------------------------------------------------------------------------

struct contrastCase {
  double azimuthDeg, elevationDeg, strength, value;
};

class treble : public testing::TestWithParam<contrastCase> {};

TEST_P(treble, isBrighterInFrontAndDullerBehind) {
  const contrastCase c = GetParam();
  // cos of whole degrees: rounding of a few 1e-16.
  EXPECT_NEAR(trebleContrast(c.azimuthDeg, c.elevationDeg, c.strength), c.value, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(mode8D, treble,
                         testing::Values(contrastCase{0, 0, 1, 0.6}, contrastCase{180, 0, 1, -0.85},
                                         contrastCase{0, 0, 0.5, 0.3},
                                         contrastCase{-180, 0, 0.6, -0.51},
                                         contrastCase{90, 0, 1, 0}, contrastCase{270, 30, 1, 0},
                                         contrastCase{0, 90, 1, 0}, contrastCase{180, 0, 0, 0},
                                         contrastCase{60, 0, 1, 0.3}, contrastCase{0, 60, 1, 0.3},
                                         contrastCase{120, 0, 1, -0.425},
                                         // No number: ahead at ear level, like the HRTF lookup.
                                         contrastCase{inf, 0, 1, 0.6},
                                         contrastCase{nan, nan, 0.5, 0.3},
                                         contrastCase{180, nan, 1, -0.85}));

TEST(mode8D, courseTooShortForNumbersStillGivesNumbers) {
  // The console accepts any tour above 0. At 1e-320 s the path's angle overflows from the
  // second sample on; a single position without a number would make the loudness gain, and
  // with it every output sample, not a number.
  constexpr int fs = 22050;
  const stereo x = track(4000, fs);
  opts o = baseOpts();
  o.turn = 1e-320;
  for (const char* path : {"sphere", "cercle", "huit", "vertical"}) {
    SCOPED_TRACE(path);
    o.path = path;
    const stereo y = mode8D(fs, x, o, 2);
    for (const auto& ch : y.ch)
      ASSERT_TRUE(std::ranges::all_of(ch, [](double v) { return std::isfinite(v); }));
    EXPECT_GT(peak(y), 0);
  }
}

// Source i of the pair in 64 bits at output sample `sample`: the lookup at its side of the path
// point, moved the share `back` of the way to its mirror across the line through both ears.
struct exactSource {
  dirIR ir;
  double treble = 0;
};

exactSource exactSourceAt(const hrtfSet& set, const opts& o, std::int64_t sample, int i) {
  const pathPoint p = trajectory(static_cast<double>(sample) / set.fs, o);
  const double az = p.azimuthDeg + (2 * i - 1) * o.spread / 2;
  exactSource s;
  set.at(s.ir, az, p.elevationDeg);
  s.treble = trebleContrast(az, p.elevationDeg, o.contrast);
  if (p.back > 0) {
    dirIR rear;
    set.at(rear, 180 - az, p.elevationDeg);
    for (int k = 0; k < 2; ++k) {
      s.ir.delay[k] += (rear.delay[k] - s.ir.delay[k]) * p.back;
      for (int l = 0; l < set.taps; ++l) s.ir.h[k][l] += (rear.h[k][l] - s.ir.h[k][l]) * p.back;
    }
    s.treble += (trebleContrast(180 - az, p.elevationDeg, o.contrast) - s.treble) * p.back;
  }
  return s;
}

TEST(mode8D, sourcesSitHalfTheSpreadEachSideAndBlendTheRear) {
  const hrtfSet set = headSet(44100, false);
  const hrtfFloats floats = toFloats(set);
  double largest = 0;
  for (const auto& ring : set.rings)
    for (const dirIR& d : ring)
      for (const auto& h : d.h)
        for (double v : h) largest = std::max(largest, std::abs(v));
  // Responses blended in floats from up to eight directions: each product and sum within half
  // a float step of values no larger than the largest response.
  const double tol = 16 * std::ldexp(largest, -24);
  opts o = baseOpts();
  o.path = "vertical";
  o.spread = 50;
  o.turn = 12;
  const double fs = set.fs;
  const double x = std::acos(0.25);
  const struct {
    const char* name;
    std::int64_t sample;
    double back;  // the share of the mirrored direction there
  } cases[] = {
      // A third of a turn: elevation 60 and rear blend 1 (cos x = -0.5), so each source sits at
      // the mirror of its side position.
      {"rear", static_cast<std::int64_t>(fs * o.turn / 3), 1},
      // At a sixth of a turn (cos x = 0.5) nothing of the rear is blended in.
      {"front", static_cast<std::int64_t>(fs * o.turn / 6), 0},
      // Half-way (cos x = 0.25) the pair is a quarter of the way to the rear.
      {"quarter", std::llround(fs * o.turn * x / (2 * pi)), 0.25},
  };
  sourcePair p;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NEAR(trajectory(static_cast<double>(c.sample) / fs, o).back, c.back, 1e-4);
    locate(p, set, floats, o, c.sample);
    for (int i = 0; i < 2; ++i) {
      const exactSource want = exactSourceAt(set, o, c.sample, i);
      for (int j = 0; j < 2; ++j) {
        EXPECT_NEAR(p.ir[i].delay[j], want.ir.delay[j], 1e-12);
        double worst = 0;
        for (int l = 0; l < set.taps; ++l)
          worst = std::max(worst, std::abs(p.ir[i].h[j][l] - want.ir.h[j][l]));
        EXPECT_LE(worst, tol) << "source " << i << " ear " << j;
      }
      EXPECT_NEAR(p.treble[i], want.treble, 1e-12);
    }
  }
  // Named outright: at a third of a turn the left source (−25 degrees) sits at its mirror, 205.
  locate(p, set, floats, o, cases[0].sample);
  dirIR mirror;
  set.at(mirror, 205, 60);
  for (int j = 0; j < 2; ++j) EXPECT_NEAR(p.ir[0].delay[j], mirror.delay[j], 1e-9);
}

// ---------------------------------------------------------------------------------------------
// The block renderer against the block rule evaluated directly in 64 bits from the plain
// bands: per block the positions at both ends, the delay ramp, interpolated reads (silence
// outside [0, N − 1)) and the mean response.

std::vector<std::vector<double>> directBlocks(const plainBands& b, std::size_t n,
                                              const hrtfSet& set, const opts& o) {
  std::vector<std::vector<double>> out(2, std::vector<double>(n, 0.0));
  const int taps = set.taps;
  auto band = [&](const std::vector<double>& v, std::size_t q, double f) {
    return v[q] + (v[q + 1] - v[q]) * f;
  };
  for (std::size_t a = 0; a < n; a += 32) {
    const std::size_t len = std::min<std::size_t>(32, n - a);
    for (int i = 0; i < 2; ++i) {
      const exactSource now = exactSourceAt(set, o, static_cast<std::int64_t>(a), i);
      const exactSource next = exactSourceAt(set, o, static_cast<std::int64_t>(a + 32), i);
      const double cAvg = (now.treble + next.treble) / 2;
      for (int j = 0; j < 2; ++j) {
        const double t0 = now.ir.delay[j];
        const double slope = (next.ir.delay[j] - t0) * 0.03125;
        std::vector<double> reads(taps + len - 1);
        for (int k = -(taps - 1); k < static_cast<int>(len); ++k) {
          const double p = (static_cast<double>(a) + k) - (t0 + slope * k);
          double v = 0;
          if (p >= 0 && p < static_cast<double>(n) - 1) {
            const auto q = static_cast<std::size_t>(p);
            const double f = p - static_cast<double>(q);
            v = band(b.full[i], q, f) + cAvg * band(b.high[i], q, f);
          }
          reads[k + taps - 1] = v;
        }
        for (std::size_t k = 0; k < len; ++k)
          for (int l = 0; l < taps; ++l)
            out[j][a + k] += (now.ir.h[j][l] + next.ir.h[j][l]) / 2 * reads[k + taps - 1 - l];
      }
    }
  }
  return out;
}

struct blockCase {
  const char* name;
  int rateHz;
  const char* path;
  double turnSeconds;
  std::size_t inFrames, frames;  // frames just past the input: reads reach the last sample
  std::vector<std::size_t> cuts;  // worker range boundaries, multiples of 32
};

class blockRenderer : public testing::TestWithParam<blockCase> {};

// The split with every mark filled, each short window handing the next mark over.
bandSplit fullSplit(int rateHz, const stereo& x, double bassHz, std::size_t frames) {
  bandSplit split = newSplit(rateHz, x, bassHz, frames);
  bandWindow w;
  for (std::size_t k = 1; k < split.marks.size(); ++k)
    fillWindow(w, split, (k - 1) * splitMarkFrames, std::min(frames, k * splitMarkFrames + 1), k,
               [] {});
  return split;
}

// Output samples [begin, end) rendered from the split's marks in one window.
void renderRange(blockScratch& s, stereo& out, std::size_t begin, std::size_t end,
                 const bandSplit& split, const hrtfSet& set, const hrtfFloats& floats,
                 const opts& o) {
  const auto [from, to] = windowOf(s, begin, end, split.frames);
  fillWindow(s.window, split, from, to);
  renderWindow(s, out, begin, end, split.frames, set, floats, o);
}

TEST_P(blockRenderer, followsTheBlockRule) {
  const blockCase c = GetParam();
  const hrtfSet set = headSet(c.rateHz, false);
  const stereo x = track(c.inFrames, c.rateHz);
  opts o = baseOpts();
  o.path = c.path;
  o.turn = c.turnSeconds;
  const bandSplit split = fullSplit(c.rateHz, x, o.bass, c.frames);
  blockScratch s = newBlockScratch(set);
  const hrtfFloats floats = toFloats(set);
  stereo out;
  // Garbage first: the renderer writes every sample of its ranges.
  for (auto& ch : out.ch) ch.assign(c.frames, std::numeric_limits<float>::quiet_NaN());
  std::size_t from = 0;
  for (std::size_t cut : c.cuts) {
    renderRange(s, out, from, cut, split, set, floats, o);
    from = cut;
  }
  renderRange(s, out, from, c.frames, split, set, floats, o);

  const auto want = directBlocks(bandsOf(x, c.rateHz, o.bass, c.frames), c.frames, set, o);
  double worst = 0, largest = 0;
  for (int j = 0; j < 2; ++j)
    for (std::size_t v = 0; v < c.frames; ++v) {
      worst = std::max(worst, std::abs(out.ch[j][v] - want[j][v]));
      largest = std::max(largest, std::abs(want[j][v]));
    }
  ASSERT_GT(largest, 0.01);
  // 32-bit reads and a 32-bit filter of up to 140 taps: each output carries a relative rounding
  // of about taps·6e-8 at worst. A misplaced read or a wrong response would show at the
  // level of the signal.
  EXPECT_LT(worst, 1e-5 * largest);
}

INSTANTIATE_TEST_SUITE_P(
    mode8D, blockRenderer,
    testing::Values(
        blockCase{"sphereOneRange", 44100, "sphere", 0.4, 40000, 40010, {}},
        blockCase{
            "verticalRearBlendThreeRanges", 44100, "vertical", 0.3, 40000, 40100, {16384, 16416}},
        blockCase{"figureEight48k", 48000, "huit", 0.25, 30000, 30007, {8000}},
        blockCase{"circleFromTheStart", 44100, "cercle", 0.2, 3000, 3001, {32}}),
    [](const testing::TestParamInfo<blockCase>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace valix
