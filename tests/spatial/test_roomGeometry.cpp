#include "spatial/roomGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace valix {

namespace {

struct shapeCase {
  double size;
  double widthM, lengthM, heightM;
  point3 listener;
  int fsHz;
  std::size_t samples;  // int((0.15 + 0.25 + 1.4·size)·fs), truncated
};

class roomShapes : public testing::TestWithParam<shapeCase> {};

TEST_P(roomShapes, dimensionsListenerAndResponseLength) {
  const auto c = GetParam();
  const roomShape r = roomOf(c.size);
  // Sums of a few decimal constants: exact to a few units in the last place.
  EXPECT_NEAR(r.widthM, c.widthM, 1e-12);
  EXPECT_NEAR(r.lengthM, c.lengthM, 1e-12);
  EXPECT_NEAR(r.heightM, c.heightM, 1e-12);
  EXPECT_NEAR(r.listener.x, c.listener.x, 1e-12);
  EXPECT_NEAR(r.listener.y, c.listener.y, 1e-12);
  EXPECT_NEAR(r.listener.z, c.listener.z, 1e-12);
  EXPECT_EQ(responseSamples(r, c.fsHz), c.samples);
}

INSTANTIATE_TEST_SUITE_P(
    sizes, roomShapes,
    testing::Values(shapeCase{0.4, 7.2, 9, 3.8, {3.6, 3.6, 1.5}, 48000, 46080},
                    shapeCase{0.4, 7.2, 9, 3.8, {3.6, 3.6, 1.5}, 44100, 42336},
                    shapeCase{0, 4, 5, 2.6, {2, 2, 1.5}, 48000, 19200},
                    // 0.15 + 1.65 falls just below 1.8 in floating point: 86,399, not 86,400.
                    shapeCase{1, 12, 15, 5.6, {6, 6, 1.5}, 48000, 86399}));

TEST(roomGeometry, defaultLeftLoudspeakerStandsTwoAndAHalfMetresAway) {
  const roomShape r = roomOf(0.4);
  const point3 p = speakerPosition(r, -60, 10, 2.5);
  // Rounded to the millimetre as the reference positions are quoted.
  EXPECT_NEAR(p.x, 1.468, 5e-4);
  EXPECT_NEAR(p.y, 4.831, 5e-4);
  EXPECT_NEAR(p.z, 1.934, 5e-4);
  EXPECT_NEAR(std::hypot(p.x - 3.6, p.y - 3.6, p.z - 1.5), 2.5, 1e-12);
}

TEST(roomGeometry, loudspeakerOutsideTheRoomIsMovedInsideTheWalls) {
  // 6 m to the right and well above ear level in the smallest room (4 × 5 × 2.6 m).
  const roomShape r = roomOf(0);
  const point3 p = speakerPosition(r, 90, 40, 6);
  EXPECT_DOUBLE_EQ(p.x, 4 - 0.2);
  EXPECT_DOUBLE_EQ(p.z, 2.6 - 0.2);
  EXPECT_LT(std::hypot(p.x - 2, p.y - 2, p.z - 1.5), 6);
  const point3 behind = speakerPosition(r, 180, -30, 6);
  EXPECT_DOUBLE_EQ(behind.y, 0.2);
  EXPECT_DOUBLE_EQ(behind.z, 0.2);
}

TEST(roomGeometry, defaultFloorReflectionOfTheLeftLoudspeaker) {
  const roomShape r = roomOf(0.4);
  const auto images = reflections(r, speakerPosition(r, -60, 10, 2.5), 2.5, 0.3, 48000);
  ASSERT_EQ(images.size(), 24u);
  // The floor is the only wall below the listener: the one first-order image seen from below.
  const reflection* floorImage = nullptr;
  for (const reflection& e : images) {
    if (e.order != 1 || e.elevationDeg >= 0) continue;
    ASSERT_EQ(floorImage, nullptr) << "two first-order images below ear level";
    floorImage = &e;
  }
  ASSERT_NE(floorImage, nullptr);
  const reflection& floor = *floorImage;
  // Reference values are quoted to four or five significant digits.
  EXPECT_NEAR(floor.pathM, 4.2255, 1e-4);
  EXPECT_NEAR(floor.gain, 0.4925, 1e-4);
  EXPECT_NEAR(floor.delaySamples, 241.5, 0.05);
  EXPECT_NEAR(floor.azimuthDeg, -60, 1e-9);
  EXPECT_NEAR(floor.elevationDeg, -54.36, 0.005);
  EXPECT_EQ(floor.cutoffHz, 7000);
  EXPECT_EQ(floor.order, 1);
}

TEST(roomGeometry, sixFirstAndEighteenSecondOrderImagesAllArrivingLate) {
  const roomShape r = roomOf(0.4);
  const point3 speaker = speakerPosition(r, 60, 10, 2.5);
  int first = 0, second = 0;
  for (const reflection& e : reflections(r, speaker, 2.5, 0.3, 44100)) {
    (e.order == 1 ? first : second) += 1;
    EXPECT_EQ(e.cutoffHz, 7000.0 / e.order);
    // The 0.5·dist softening never lets a reflection exceed its base level.
    EXPECT_LE(e.gain, (1.3 * 0.3 + 0.35) * std::pow(0.75, e.order) + 1e-15);
    // Every image lies farther than the loudspeaker itself (2.5 m): positive path difference.
    EXPECT_GT(e.pathM, 2.5);
    EXPECT_NEAR(e.delaySamples, (e.pathM - 2.5) / 343 * 44100, 1e-9);
  }
  EXPECT_EQ(first, 6);
  EXPECT_EQ(second, 18);
}

TEST(roomGeometry, roomLevelZeroKeepsTheBaseReflectionLevel) {
  const roomShape r = roomOf(0.4);
  const point3 speaker = speakerPosition(r, -60, 10, 2.5);
  const auto quiet = reflections(r, speaker, 2.5, 0, 48000);
  const auto loud = reflections(r, speaker, 2.5, 1, 48000);
  ASSERT_EQ(quiet.size(), loud.size());
  for (std::size_t i = 0; i < quiet.size(); ++i) {
    // gain ∝ 1.3·room + 0.35: room 1 is 1.65/0.35 times room 0.
    EXPECT_NEAR(loud[i].gain / quiet[i].gain, 1.65 / 0.35, 1e-12);
    EXPECT_GT(quiet[i].gain, 0);
  }
}

}  // namespace

}  // namespace valix
