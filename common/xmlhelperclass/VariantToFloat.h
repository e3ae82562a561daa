// The float of a numeric VARIANT, for the audit texts and the data set's
// documentation of station values.
#pragma once

#include "platform/com/Variant.h"

// *out is 0.0 unless the value is one of the types a station value holds:
// an integer (VT_I2, VT_I4, VT_UI1), a float (VT_R4) or a boolean (1.0 for
// any non-zero value); false for any other type and for a null out-pointer.
bool VariantToFloat(const VARIANT& value, float* out);
