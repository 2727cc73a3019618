#pragma once
#include <memory>
#include <string>

namespace valix {

struct sofaSet;

// The settings of the 3D and 8D engines for one rendering. Passed by value: each stage works on
// its own copy.
struct opts {
  double mix = 0;        // 3D: share of the spatialised signal, 0..1
  double delay = 0;      // 3D: delay of the unprocessed signal, milliseconds
  double room = 0;       // room echoes 0..1; negative means the mode's default
  double turn = 0;       // 8D: seconds per course of the trajectory
  double dir = 0;        // 8D: sense of travel, -1..1 (1 clockwise seen from above)
  double bass = 0;       // 8D: Hz below which the signal stays centred; <= 0 disables
  double wet = 0;        // 8D: share of the moving signal, 0..1
  double angle = 0;      // 3D: degrees of each loudspeaker from straight ahead
  double height = 0;     // 3D: loudspeaker elevation, degrees
  double dist = 0;       // 3D: loudspeaker distance, metres
  double size = 0;       // 3D: room size, 0..1
  double spread = 0;     // 8D: degrees between the left and right sources
  double elev = 0;       // 8D: degrees of rise and fall ("sphere", "huit")
  double contrast = 0;   // 8D: front/back treble contrast, 0..1
  std::string path;      // 8D trajectory: "sphere", "cercle", "huit", "vertical"
  bool noHRTF = false;   // true: simple spherical-head model instead of the measured set
  std::shared_ptr<const sofaSet> hrtf;  // measured set chosen instead of the embedded one (null:
                                        // the embedded one); shared, read-only
};

// The console's defaults.
inline opts defaultOpts() {
  opts o;
  o.mix = 0.8;
  o.delay = 10;
  o.room = -1;
  o.turn = 12;
  o.dir = 1;
  o.bass = 120;
  o.wet = 0.85;
  o.angle = 60;
  o.height = 10;
  o.dist = 2.5;
  o.size = 0.4;
  o.spread = 50;
  o.elev = 40;
  o.contrast = 0.6;
  o.path = "sphere";
  return o;
}

}  // namespace valix
