#pragma once
#include <cstddef>
#include <vector>

namespace valix {

// A position in the room, metres: x from the left wall, y from the back wall towards the front
// wall (the listener faces +y), z from the floor up.
struct point3 {
  double x = 0, y = 0, z = 0;
};

// The virtual rectangular room of one size setting.
struct roomShape {
  double widthM = 0;      // along x
  double lengthM = 0;     // along y
  double heightM = 0;     // along z
  point3 listener;        // ears' centre
  double tailSeconds = 0; // length (and 60 dB decay time) of the reverberation tail
};

// One image source as heard by the listener.
struct reflection {
  double pathM = 0;        // listener to image, metres
  double gain = 0;         // linear
  double delaySamples = 0; // arrival after the direct sound
  double azimuthDeg = 0;
  double elevationDeg = 0;
  double cutoffHz = 0;     // wall absorption low-pass: 7000 Hz over the reflection order
  int order = 0;           // 1 or 2 walls on the way
};

// The room for size 0..1: 4+8·size × 5+10·size × 2.6+3·size m, listener at (W/2, 0.4·D, 1.5 m),
// tail of 0.25+1.4·size s.
roomShape roomOf(double size);

// Samples in every response of this room at fsHz: int((0.15 + tail)·fsHz).
std::size_t responseSamples(const roomShape& room, int fsHz);

// The loudspeaker at distM from the listener towards (azimuthDeg, elevationDeg), each coordinate
// then clamped to stay 0.2 m inside the walls.
point3 speakerPosition(const roomShape& room, double azimuthDeg, double elevationDeg, double distM);

// The 24 first- and second-order image sources of a loudspeaker at `speaker`, x index outermost
// and z index innermost. roomLevel (0..1) and distM set the gains, fsHz the delays.
std::vector<reflection> reflections(const roomShape& room, point3 speaker, double distM,
                                    double roomLevel, int fsHz);

}  // namespace valix
