// Reads a track and runs the full analysis on it. Prints the seconds spent in `analyze` alone,
// the resident memory before it, its peak during it (the kernel's high-water mark is reset
// just before), both also in track lengths of one channel, and the measured tempo.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "analysis/analyze.h"
#include "bench/benchTrack.h"

using namespace valix;

namespace {

// A "Vm…" line of /proc/self/status, in KiB.
long statusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
        line[key.size()] == ':') {
      return std::stol(line.substr(key.size() + 1));
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s track.wav\n", argv[0]);
    return 2;
  }
  auto track = readTrack(argv[1]);
  const double channelMiB = static_cast<double>(track.x.frames()) * sizeof(double) / 1048576;
  const long beforeKiB = statusKiB("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the current size
  const auto start = std::chrono::steady_clock::now();
  const analysis a = analyze(track.rateHz, track.x);
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  const long peakKiB = statusKiB("VmHWM");
  std::printf("analyze %.3f\n", spent.count());
  const double beforeMiB = static_cast<double>(beforeKiB) / 1024.0;
  const double peakMiB = static_cast<double>(peakKiB) / 1024.0;
  std::printf("before %.1f MiB (%.2f channel lengths)\n", beforeMiB, beforeMiB / channelMiB);
  std::printf("peak %.1f MiB (%.2f channel lengths, %.2f beyond the track)\n", peakMiB,
              peakMiB / channelMiB, (peakMiB - beforeMiB) / channelMiB);
  std::printf("tempo %.2f BPM, confidence %.3f; level %.2f dB; la %.2f Hz (%s)\n", a.Tempo,
              a.TempoConf, a.Level, a.La, a.Ref.Level.c_str());
  return 0;
}
