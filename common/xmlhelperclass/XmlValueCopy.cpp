/*
 * Reads a record's attribute values back into plain variables. The number getters go through
 * IntegerOf, which picks the variant member by type, and the text getters through
 * XmlCopyBstrValue. Texts are not parsed as numbers here, except the error code, which is passed
 * to HexTextToNumber. The by-value forms wrap the copying ones and drop their result.
 */
#include "common/xmlhelperclass/XmlValueCopy.h"

#include <cwchar>

#include "common/xmlhelperclass/HexTextToNumber.h"

namespace {

// Sets out to 0 on false too, which lets the callers ignore the result.
bool IntegerOf(const VARIANT& value, LONG& out)
{
    switch (value.vt) {
    case VT_UI1: out = value.bVal; return true;
    case VT_I1: out = value.cVal; return true;
    case VT_I2: out = value.iVal; return true;
    case VT_UI2: out = value.uiVal; return true;
    case VT_I4: out = value.lVal; return true;
    // Values above 2147483647 wrap to negative ones: 4294967295 gives -1.
    case VT_UI4: out = static_cast<LONG>(value.ulVal); return true;
    case VT_INT: out = value.intVal; return true;
    case VT_UINT: out = static_cast<LONG>(value.uintVal); return true;
    case VT_BOOL: out = value.boolVal; return true;
    default: out = 0; return false;
    }
}

}  // namespace

bool XmlCopyByteValue(const XmlAttribute& attribute, BYTE& out)
{
    LONG number = 0;
    IntegerOf(attribute.value, number);
    // Keeps the low eight bits: 300 gives 44, and a true VT_BOOL, stored as -1, gives 255.
    out = static_cast<BYTE>(number & 0xFF);
    return true;
}

bool XmlCopyLongValue(const XmlAttribute& attribute, LONG& out)
{
    IntegerOf(attribute.value, out);
    return true;
}

bool XmlCopyBstrValue(const XmlAttribute& attribute, CComBSTR& out)
{
    if (attribute.value.vt != VT_BSTR) {
        out = L"";
        return false;
    }
    const BSTR source = attribute.value.bstrVal;
    out = source != nullptr ? source : L"";
    const wchar_t* copy = out.m_str != nullptr ? out.m_str : L"";
    return std::wcscmp(copy, source != nullptr ? source : L"") == 0;
}

CComBSTR XmlTextValue(const XmlAttribute& attribute)
{
    CComBSTR text;
    XmlCopyBstrValue(attribute, text);
    return text;
}

BYTE XmlByteValue(const XmlAttribute& attribute)
{
    BYTE value = 0;
    XmlCopyByteValue(attribute, value);
    return value;
}

LONG XmlLongValue(const XmlAttribute& attribute)
{
    LONG value = 0;
    XmlCopyLongValue(attribute, value);
    return value;
}

ULONG XmlErrorCodeValue(const XmlAttribute& attribute)
{
    return HexTextToNumber(XmlTextValue(attribute));
}
