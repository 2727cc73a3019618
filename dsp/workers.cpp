#include "dsp/workers.h"
