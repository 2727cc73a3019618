#include "dsp/biquad.h"
