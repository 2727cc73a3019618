#include "spatial/sofaRead.h"

#include <mysofa.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <string_view>

#include "audio/sourceRate.h"

namespace valix {

namespace {

std::unexpected<error> refuse(std::string_view reason) { return sofaRefusal(reason); }

struct sofaFree {
  void operator()(MYSOFA_HRTF* h) const { mysofa_free(h); }
};
using sofaHandle = std::unique_ptr<MYSOFA_HRTF, sofaFree>;

// The value of a named attribute in libmysofa's list, empty when absent.
std::string_view attribute(const MYSOFA_ATTRIBUTE* a, std::string_view name) {
  for (; a; a = a->next)
    if (a->name && a->value && name == a->name) return a->value;
  return {};
}

// The reason behind one of libmysofa's codes, for a file that starts like HDF5.
std::string_view loadFailure(int code) {
  switch (code) {
    case MYSOFA_NO_MEMORY: return "mémoire insuffisante pour le lire";
    case MYSOFA_UNSUPPORTED_FORMAT: return "variante de HDF5 non prise en charge";
    case MYSOFA_READ_ERROR: return "fichier tronqué";
    default: return "fichier SOFA abîmé ou tronqué";
  }
}

template <class T>
bool allFinite(const std::vector<T>& v) {
  return std::all_of(v.begin(), v.end(), [](T x) { return std::isfinite(x); });
}

// Source positions in this system's convention. SOFA's spherical azimuth grows towards the
// left (counter-clockwise seen from above) and its cartesian y points left; both go through the
// unit vector so that any elevation, even beyond ±90, lands in range.
status readPositions(const MYSOFA_ARRAY& p, std::size_t count, measuredSet& m) {
  const std::string_view type = attribute(p.attributes, "Type");
  const bool cartesian = type == "cartesian";
  if (!cartesian && !type.empty() && type != "spherical")
    return refuse("type de coordonnées des sources inconnu");
  constexpr double degree = std::numbers::pi / 180;
  for (std::size_t d = 0; d < count; ++d) {
    // Values that are not finite give directions that are not either, which checkMeasured
    // refuses.
    const float* v = p.values + 3 * d;
    double x = v[0], y = v[1], z = v[2], r = 0;
    if (cartesian) {
      r = std::sqrt(x * x + y * y + z * z);
    } else {
      r = v[2];
      x = std::cos(v[1] * degree) * std::cos(v[0] * degree);
      y = std::cos(v[1] * degree) * std::sin(v[0] * degree);
      z = std::sin(v[1] * degree);
    }
    if (x == 0 && y == 0 && z == 0) return refuse("source placée au centre de la tête");
    // Into [0, 360): a tiny negative angle plus 360 rounds to 360, and −0 becomes 0.
    double az = std::atan2(-y, x) / degree + 0.0;
    if (az < 0) az += 360;
    if (az >= 360) az -= 360;
    m.azimuthDeg.push_back(az);
    m.elevationDeg.push_back(std::atan2(z, std::hypot(x, y)) / degree);
    m.distanceM.push_back(r);
  }
  return {};
}

// Whether the file's receivers come right ear first: in SOFA's cartesian frame the left ear has
// the larger y. Receivers without usable cartesian positions are taken in the usual order.
bool rightEarFirst(const MYSOFA_ARRAY& r, std::size_t directions) {
  if (attribute(r.attributes, "Type") != "cartesian" || !r.values) return false;
  std::size_t stride = 0;
  if (r.elements == 6) stride = 1;  // receiver, coordinate
  if (r.elements == 6 * directions) stride = directions;  // … and measurement: the first one
  if (stride == 0) return false;
  const double y0 = r.values[1 * stride], y1 = r.values[4 * stride];
  return std::isfinite(y0) && std::isfinite(y1) && y0 < y1;
}

// Whether the bytes reach the end that the HDF5 superblock announces. libmysofa reads a
// truncated file of the oldest superblock versions without noticing, and some of those
// truncations corrupt its memory: they are refused before it sees them.
bool wholeFile(std::span<const unsigned char> bytes) {
  // The end-of-file address follows the base address and one more address: at byte 24 in
  // version 0, 28 in version 1, 12 in versions 2 and 3; addresses are 2 to 8 bytes long.
  if (bytes.size() < 14) return false;
  const unsigned version = bytes[8];
  const std::size_t offsetBytes = version < 2 ? bytes[13] : bytes[9];
  const std::size_t base = version == 0 ? 24 : version == 1 ? 28 : 12;
  if (version > 3 || offsetBytes < 2 || offsetBytes > 8) return true;  // libmysofa refuses it
  const std::size_t at = base + 2 * offsetBytes;
  if (bytes.size() < at + offsetBytes) return false;
  std::uint64_t end = 0;
  for (std::size_t i = 0; i < offsetBytes; ++i) end |= std::uint64_t{bytes[at + i]} << (8 * i);
  return end <= bytes.size();
}

result<measuredSet> fromHandle(const MYSOFA_HRTF& h) {
  if (attribute(h.attributes, "SOFAConventions") != "SimpleFreeFieldHRIR")
    return refuse("convention SOFA autre que SimpleFreeFieldHRIR");
  if (attribute(h.attributes, "DataType") != "FIR")
    return refuse("les données ne sont pas des réponses impulsionnelles (FIR)");
  if (h.R != 2)
    return refuse("il faut 2 récepteurs (les deux oreilles), le fichier en a " +
                  std::to_string(h.R));
  const std::size_t count = h.M, taps = h.N;
  if (count == 0) return refuse("aucune direction mesurée");
  if (count > maxSOFADirections)
    return refuse("trop de directions (" + std::to_string(count) + ", au plus " +
                  std::to_string(maxSOFADirections) + ")");
  if (taps == 0) return refuse("réponses vides");
  if (taps > maxSOFATaps)
    return refuse("réponses trop longues (" + std::to_string(taps) + " échantillons, au plus " +
                  std::to_string(maxSOFATaps) + ")");
  if (count * taps > maxSOFAValues)
    return refuse("jeu trop grand (directions × échantillons au-delà de " +
                  std::to_string(maxSOFAValues) + ")");
  // libmysofa leaves an array out when it is missing or not of 64-bit floats.
  if (!h.DataIR.values) return refuse("réponses absentes ou pas en nombres de 64 bits");
  if (h.DataIR.elements != 2 * count * taps)
    return refuse("taille des réponses incohérente avec les dimensions");
  if (!h.SourcePosition.values) return refuse("positions des sources absentes");
  if (h.SourcePosition.elements != 3 * count)
    return refuse("taille des positions incohérente avec les dimensions");
  if (!h.DataSamplingRate.values || h.DataSamplingRate.elements == 0)
    return refuse("fréquence d'échantillonnage absente");
  const float rate = h.DataSamplingRate.values[0];
  const float* rates = h.DataSamplingRate.values;
  if (std::any_of(rates, rates + h.DataSamplingRate.elements, [&](float r) { return r != rate; }))
    return refuse("plusieurs fréquences d'échantillonnage");
  if (!(rate >= minSourceHz && rate <= maxSourceHz) || rate != std::round(rate))
    return refuse("fréquence d'échantillonnage non prise en charge : " +
                  std::to_string(std::isfinite(rate) ? static_cast<long long>(rate) : 0) + " Hz");

  measuredSet m;
  m.rateHz = static_cast<int>(rate);
  m.taps = taps;
  m.azimuthDeg.reserve(count);
  m.elevationDeg.reserve(count);
  m.distanceM.reserve(count);
  if (auto positions = readPositions(h.SourcePosition, count, m); !positions)
    return std::unexpected(positions.error());

  // Delays: none, one per receiver, or one per receiver and direction.
  m.delaySamples.assign(2 * count, 0.0);
  const std::size_t delays = h.DataDelay.values ? h.DataDelay.elements : 0;
  if (delays != 0 && delays != 2 && delays != 2 * count)
    return refuse("taille des retards incohérente avec les dimensions");

  const bool swapped = rightEarFirst(h.ReceiverPosition, count);
  m.ir.resize(2 * count * taps);
  for (std::size_t d = 0; d < count; ++d)
    for (std::size_t k = 0; k < 2; ++k) {
      const std::size_t from = 2 * d + (swapped ? 1 - k : k);
      std::copy_n(h.DataIR.values + from * taps, taps,
                  m.ir.begin() + static_cast<std::ptrdiff_t>((2 * d + k) * taps));
      if (delays > 0) m.delaySamples[2 * d + k] = h.DataDelay.values[delays == 2 ? from % 2 : from];
    }
  if (auto checked = checkMeasured(m, "fichier SOFA abîmé ou tronqué"); !checked)
    return std::unexpected(checked.error());
  return m;
}

}  // namespace

std::unexpected<error> sofaRefusal(std::string_view reason) {
  return fail("jeu HRTF illisible : " + std::string(reason));
}

status checkMeasured(const measuredSet& m, std::string_view otherwise) {
  const std::size_t count = m.directions(), taps = m.taps;
  if (count == 0 || count > maxSOFADirections || taps == 0 || taps > maxSOFATaps ||
      count * taps > maxSOFAValues || !supportedRate(m.rateHz) || m.elevationDeg.size() != count ||
      m.distanceM.size() != count || m.delaySamples.size() != 2 * count ||
      m.ir.size() != 2 * count * taps)
    return refuse(otherwise);
  if (!allFinite(m.ir)) return refuse("réponses non finies (NaN ou infini)");
  for (std::size_t d = 0; d < count; ++d)
    if (!(m.azimuthDeg[d] >= 0 && m.azimuthDeg[d] < 360 && std::fabs(m.elevationDeg[d]) <= 90) ||
        !std::isfinite(m.distanceM[d]))
      return refuse("positions des sources non finies");
  for (double d : m.delaySamples)
    if (!(d >= 0 && d <= maxSOFATaps)) return refuse("retards non valides");
  return {};
}

result<measuredSet> readSOFA(std::span<const unsigned char> bytes) {
  if (bytes.size() > maxSOFABytes) return refuse("fichier de plus de 64 Mo");
  constexpr std::array<unsigned char, 8> signature{0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < signature.size() ||
      !std::equal(signature.begin(), signature.end(), bytes.begin()))
    return refuse("ce n'est pas un fichier SOFA (HDF5)");
  if (!wholeFile(bytes)) return refuse("fichier tronqué");
  try {
    int code = MYSOFA_OK;
    const sofaHandle h(
        mysofa_load_data(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &code));
    if (!h || code != MYSOFA_OK) return refuse(loadFailure(code));
    return fromHandle(*h);
  } catch (const std::bad_alloc&) {
    return refuse("mémoire insuffisante pour le lire");
  }
}

}  // namespace valix
