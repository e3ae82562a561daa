// The I/O-module DTM library's flavour of the DTM core.
#pragma once

#include "dtmcore/T_DTM_FLAVOUR.h"

extern const T_DTM_FLAVOUR GRTFlavour;
