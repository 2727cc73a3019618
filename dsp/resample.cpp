#include "dsp/resample.h"
