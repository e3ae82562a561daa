/*
 * Copies a BSTR into a bounded ANSI buffer, and compares two BSTRs after lower-casing its own
 * copies of them.
 */
#include "common/helperclass/TextFunctions.h"

#include "platform/win/CodePage.h"

#include <cstring>

bool BSTRToChar(const BSTR& text, char* buffer, unsigned int length)
{
    if (buffer == nullptr || length == 0)
        return false;
    buffer[0] = '\0';
    if (text == nullptr)
        return false;
    const UINT characters = SysStringLen(text);
    // The test counts UTF-16 units, so "abc" needs length 4. A multi-byte code page can still give
    // more bytes than that, which the copy below cuts.
    if (length < characters + 1)
        return false;
    const std::string ansi = zv7::win::WideToAnsi(std::wstring_view(text, characters));
    const std::size_t copied = ansi.size() < length - 1 ? ansi.size() : length - 1;
    std::memcpy(buffer, ansi.data(), copied);
    buffer[copied] = '\0';
    return true;
}

bool IsEqualNoCase(CComBSTR a, CComBSTR b)
{
    a.ToLower();
    b.ToLower();
    return VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}
