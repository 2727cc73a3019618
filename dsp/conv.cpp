#include "dsp/conv.h"
