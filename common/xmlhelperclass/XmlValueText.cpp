/*
 * Turns a variant into text, such as the values compared in XPath predicates, choosing the form by
 * the variant's type. Numbers go through std::to_chars, which ignores the locale, so the decimal
 * sign is a point on every system. The std::wstring overload does the work in the caller's buffer,
 * and the CComBSTR overload wraps it.
 */
#include "common/xmlhelperclass/XmlValueText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Shortest round-trip form; the special values in the spelling that schema
// float types accept.
template <typename Float>
std::wstring FloatText(Float number)
{
    // NaN and infinity are handled before to_chars, which would spell them "nan" and "inf".
    if (std::isnan(number))
        return L"NaN";
    if (std::isinf(number))
        return number < 0 ? L"-INF" : L"INF";
    char buffer[64];
    // The template keeps float and double apart: 0.1f gives "0.1", while widened to double it
    // would give "0.10000000149011612".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::wstring(buffer, result.ptr);
}

// Decimal digits into the text's own room.
template <typename Number>
void AssignDecimal(std::wstring& text, Number number)
{
    // The longest 64-bit values take 20 characters, sign included, so 24 are enough.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    text.assign(digits, result.ptr);
}

}  // namespace

bool XmlValueToText(const VARIANT& value, std::wstring& text)
{
    switch (value.vt) {
    case VT_EMPTY: text.clear(); break;
    case VT_BSTR: text.assign(value.bstrVal != nullptr ? value.bstrVal : L""); break;
    case VT_BOOL: text.assign(value.boolVal == VARIANT_TRUE ? L"true" : L"false"); break;
    case VT_I1: AssignDecimal(text, static_cast<int>(value.cVal)); break;
    case VT_UI1: AssignDecimal(text, static_cast<unsigned>(value.bVal)); break;
    case VT_I2: AssignDecimal(text, value.iVal); break;
    case VT_UI2: AssignDecimal(text, value.uiVal); break;
    case VT_I4: AssignDecimal(text, value.lVal); break;
    case VT_UI4: AssignDecimal(text, value.ulVal); break;
    case VT_INT: AssignDecimal(text, value.intVal); break;
    case VT_UINT: AssignDecimal(text, value.uintVal); break;
    case VT_I8: AssignDecimal(text, value.llVal); break;
    case VT_UI8: AssignDecimal(text, value.ullVal); break;
    case VT_R4: text = FloatText(value.fltVal); break;
    case VT_R8: text = FloatText(value.dblVal); break;
    // VT_EMPTY succeeds with an empty text, but a type not listed, such as VT_NULL, reports false.
    default: text.clear(); return false;
    }
    return true;
}

bool XmlValueToText(const VARIANT& value, CComBSTR& text)
{
    std::wstring result;
    if (!XmlValueToText(value, result)) {
        text = L"";
        return false;
    }
    text = result.c_str();
    return true;
}
