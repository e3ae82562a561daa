// The float of a numeric VARIANT, for the audit texts and the data set's
// documentation of station values.
#pragma once

#include "platform/com/Variant.h"

// *out is 0.0 unless the value is an integer (VT_I2, VT_I4, VT_UI1, VT_UI2,
// VT_UI4), a float (VT_R4, VT_R8) or a boolean (1.0 for any non-zero value);
// false for any other type and for a null out-pointer.
bool VariantToFloat(const VARIANT& value, float* out);
