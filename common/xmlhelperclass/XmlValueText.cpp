#include "common/xmlhelperclass/XmlValueText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

template <typename Number>
std::wstring DecimalText(Number number)
{
    return std::to_wstring(number);
}

// Shortest round-trip form; the special values in the spelling that schema
// float types accept.
template <typename Float>
std::wstring FloatText(Float number)
{
    if (std::isnan(number))
        return L"NaN";
    if (std::isinf(number))
        return number < 0 ? L"-INF" : L"INF";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::wstring(buffer, result.ptr);
}

}  // namespace

bool XmlValueToText(const VARIANT& value, CComBSTR& text)
{
    std::wstring result;
    switch (value.vt) {
    case VT_EMPTY: break;
    case VT_BSTR: result = value.bstrVal != nullptr ? value.bstrVal : L""; break;
    case VT_BOOL: result = value.boolVal == VARIANT_TRUE ? L"true" : L"false"; break;
    case VT_I1: result = DecimalText(static_cast<int>(value.cVal)); break;
    case VT_UI1: result = DecimalText(static_cast<unsigned>(value.bVal)); break;
    case VT_I2: result = DecimalText(value.iVal); break;
    case VT_UI2: result = DecimalText(value.uiVal); break;
    case VT_I4: result = DecimalText(value.lVal); break;
    case VT_UI4: result = DecimalText(value.ulVal); break;
    case VT_INT: result = DecimalText(value.intVal); break;
    case VT_UINT: result = DecimalText(value.uintVal); break;
    case VT_I8: result = DecimalText(value.llVal); break;
    case VT_UI8: result = DecimalText(value.ullVal); break;
    case VT_R4: result = FloatText(value.fltVal); break;
    case VT_R8: result = FloatText(value.dblVal); break;
    default: text = L""; return false;
    }
    text = result.c_str();
    return true;
}
