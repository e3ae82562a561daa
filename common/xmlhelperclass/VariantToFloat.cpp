/*
 * Converts by the type tag alone, without parsing texts; the output is zeroed before the switch,
 * so a failed conversion leaves no old value behind.
 */
#include "common/xmlhelperclass/VariantToFloat.h"

bool VariantToFloat(const VARIANT& value, float* out)
{
    if (out == nullptr)
        return false;
    *out = 0.0f;
    switch (value.vt) {
    case VT_I2: *out = static_cast<float>(value.iVal); return true;
    // Above 2^24 a float cannot hold every integer: 16777217 becomes 16777216.
    case VT_I4: *out = static_cast<float>(value.lVal); return true;
    case VT_UI1: *out = static_cast<float>(value.bVal); return true;
    case VT_R4: *out = value.fltVal; return true;
    case VT_BOOL: *out = value.boolVal != 0 ? 1.0f : 0.0f; return true;
    default: return false;
    }
}
