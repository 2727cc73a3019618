/*
 * Checks a track's sample rate against the supported input range and fails with a message that
 * names the rate.
 */
#include "audio/sourceRate.h"

#include <string>

namespace valix {

status checkSourceRate(int rateHz) {
  if (supportedRate(rateHz)) return {};
  return fail("fréquence d'échantillonnage non prise en charge : " + std::to_string(rateHz) +
              " Hz");
}

}  // namespace valix
