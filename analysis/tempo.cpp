#include "analysis/tempo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace valix {

namespace {

constexpr int blocksPerSecond = 100;
constexpr std::size_t minBlocks = 800;      // 8 s at 100 blocks per second
constexpr std::size_t maxBlocks = 60000;    // 10 minutes at 100 blocks per second
constexpr double slowestBpm = 60;
constexpr double fastestBpm = 180;
// Preferred tempo and the width, in octaves, of the bell-shaped preference around it.
constexpr double preferredBpm = 115;
constexpr double preferenceOctaves = 0.9;

// Samples per block; 0 below 100 Hz, where a block would hold no whole sample.
std::size_t blockHop(int rateHz) {
  const int hop = rateHz / blocksPerSecond;
  return hop > 0 ? static_cast<std::size_t>(hop) : 0;
}

// Energy rises per block from its sums of squares: ln(mean square) differences, falls set to 0,
// minus their mean.
std::vector<double> onsetCurve(std::span<const double> blockSums, std::size_t hop) {
  const std::size_t blocks = blockSums.size();
  std::vector<double> onset(blocks, 0.0);
  double previous = 0;
  for (std::size_t i = 0; i < blocks; ++i) {
    const double energy = std::log(blockSums[i] / static_cast<double>(hop) + 1e-6);
    if (i > 0) {
      onset[i] = std::max(0.0, energy - previous);
    }
    previous = energy;
  }
  double mean = 0;
  for (const double o : onset) {
    mean += o;
  }
  mean /= static_cast<double>(blocks);
  for (double& o : onset) {
    o -= mean;
  }
  return onset;
}

// Autocorrelation of the curve at `lag` over every available pair, divided by `power` and
// deliberately not by the number of pairs.
double correlation(const std::vector<double>& onset, std::size_t lag, double power) {
  double sum = 0;
  for (std::size_t l = lag; l < onset.size(); ++l) {
    sum += onset[l] * onset[l - lag];
  }
  return sum / power;
}

}  // namespace

tempoBlocks tempoBlocksOf(std::size_t frames, int rateHz) {
  const std::size_t hop = blockHop(rateHz);
  if (hop == 0) {
    return {};
  }
  return {hop, std::min(frames / hop, maxBlocks)};
}

tempoFound tempo(std::span<const double> signal, int rateHz) {
  const tempoBlocks layout = tempoBlocksOf(signal.size(), rateHz);
  std::vector<double> sums(layout.count, 0.0);
  for (std::size_t i = 0; i < layout.count; ++i) {
    for (const double x : signal.subspan(i * layout.hop, layout.hop)) {
      sums[i] += x * x;
    }
  }
  return tempoOfBlocks(sums, rateHz);
}

tempoFound tempoOfBlocks(std::span<const double> blockSums, int rateHz) {
  const std::size_t hop = blockHop(rateHz);
  if (hop == 0 || blockSums.size() < minBlocks) {
    return {};
  }
  const std::vector<double> onset = onsetCurve(blockSums, hop);
  double power = 0;
  for (const double o : onset) {
    power += o * o;
  }
  if (power <= 1e-9) {
    return {};
  }
  const double blocksPerMinute = static_cast<double>(rateHz) / static_cast<double>(hop) * 60;
  const auto shortestLag = static_cast<std::size_t>(blocksPerMinute / fastestBpm);
  const auto longestLag = static_cast<std::size_t>(blocksPerMinute / slowestBpm);
  std::size_t best = 0;
  double bestScore = 0;
  for (std::size_t k = shortestLag; k <= longestLag; ++k) {
    const double octaves = std::log2(blocksPerMinute / static_cast<double>(k) / preferredBpm);
    const double z = octaves / preferenceOctaves;
    const double score = correlation(onset, k, power) * std::exp(-0.5 * z * z);
    if (score > bestScore) {
      bestScore = score;
      best = k;
    }
  }
  if (best == 0) {
    return {};
  }
  // Parabola through the neighbours; deliberately unclamped, so the answer may leave the
  // searched range a little.
  const double a = correlation(onset, best - 1, power);
  const double b = correlation(onset, best, power);
  const double c = correlation(onset, best + 1, power);
  const double d = a - 2 * b + c;
  const double offset = d < 0 ? 0.5 * (a - c) / d : 0;
  return {blocksPerMinute / (static_cast<double>(best) + offset), std::max(0.0, b)};
}

}  // namespace valix
