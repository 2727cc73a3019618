#include "dsp/crossConv.h"

#include <algorithm>
#include <complex>

#include "dsp/conv.h"
#include "dsp/fft.h"

namespace {

using cd = std::complex<double>;

// Per bin pair (m, M − m) of the packed input spectrum X = DFT(left + i·right): split X into the
// two real inputs' spectra, weight them by the responses and pack the two ears' spectra as
// E0 + i·E1, conjugated so that a second forward transform inverts it.
[[gnu::target_clones("arch=x86-64-v3", "default")]]
void mixSpectra(cd* buf, const cd* h0, const cd* h1, const cd* h2, const cd* h3, std::size_t m) {
  const cd halfI(0, 0.5);
  for (std::size_t a = 0; a <= m / 2; ++a) {
    const std::size_t b = (m - a) & (m - 1);
    const cd xa = buf[a], xb = buf[b];
    // Spectra of the left and right inputs at bins a and b (Hermitian: value at b = conj at a).
    const cd la = 0.5 * (xa + std::conj(xb));
    const cd ra = -halfI * (xa - std::conj(xb));
    const cd lb = std::conj(la), rb = std::conj(ra);
    const cd za = (la * h0[a] + ra * h2[a]) + cd(0, 1) * (la * h1[a] + ra * h3[a]);
    const cd zb = (lb * h0[b] + rb * h2[b]) + cd(0, 1) * (lb * h1[b] + rb * h3[b]);
    buf[a] = std::conj(za);
    buf[b] = std::conj(zb);
  }
}

}  // namespace

// Both inputs travel in one transform (left as the real part, right as the imaginary part), the
// four products are summed per ear in the frequency domain, and both ears come back from one
// more transform (left ear as the real part, right ear as the imaginary part): two transforms
// per block for the whole stereo-to-binaural filter.
std::array<std::vector<double>, 2> crossConv(std::span<const double> left, std::span<const double> right,
                                             const std::array<std::span<const double>, 4>& h) {
  std::size_t longest = 0;
  for (const auto& r : h) longest = std::max(longest, r.size());
  const std::size_t m = convTransformSize(longest);
  const auto table = twiddles(m);
  std::array<std::vector<cd>, 4> spectra;
  for (std::size_t k = 0; k < 4; ++k) {
    spectra[k].assign(m, cd{});
    std::ranges::copy(h[k], spectra[k].begin());
    fft(spectra[k], table);
  }

  const std::size_t n = left.size();
  std::array<std::vector<double>, 2> ears;
  for (auto& ear : ears) ear.assign(n + longest - 1, 0.0);
  std::vector<cd> buf(m);
  const std::size_t blockLength = m - longest + 1;
  const double scale = 1.0 / static_cast<double>(m);
  for (std::size_t s = 0; s < n; s += blockLength) {
    std::ranges::fill(buf, cd{});
    const std::size_t length = std::min(blockLength, n - s);
    for (std::size_t i = 0; i < length; ++i) buf[i] = {left[s + i], right[s + i]};
    fft(buf, table);
    mixSpectra(buf.data(), spectra[0].data(), spectra[1].data(), spectra[2].data(), spectra[3].data(), m);
    fft(buf, table);
    const std::size_t end = std::min(m, ears[0].size() - s);
    for (std::size_t i = 0; i < end; ++i) {
      ears[0][s + i] += buf[i].real() * scale;
      ears[1][s + i] -= buf[i].imag() * scale;
    }
  }
  for (std::size_t k = 0; k < 2; ++k) {
    const std::size_t kernel = std::max(h[k].size(), h[k + 2].size());
    ears[k].resize(n + kernel - 1);
  }
  return ears;
}
