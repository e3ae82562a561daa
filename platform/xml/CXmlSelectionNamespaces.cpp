/*
 * Reads namespace declarations written as in a start tag into pairs of prefix and URI. One index
 * walks the text once, and the reference reader moves the same index when a value contains '&'.
 * The pairs gather in a local list that replaces the caller's at the very end, so a refused text
 * leaves the caller's bindings as they were.
 */
#include "platform/xml/CXmlSelectionNamespaces.h"

#include "platform/xml/XmlUtf8.h"

#include <libxml/tree.h>

namespace XmlImpl {

namespace {

bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Reads an entity or character reference at text[i] ('&'); false when it is
// none of the predefined ones.
bool ReadReference(std::wstring_view text, std::size_t& i, std::wstring& out)
{
    const std::size_t end = text.find(L';', i);
    if (end == std::wstring_view::npos)
        return false;
    // For "&amp;" at position 0 the semicolon is at 4, the name is "amp", and i ends at 5, just
    // behind the reference. On failure i stays at the '&'.
    const std::wstring_view name = text.substr(i + 1, end - i - 1);
    if (name == L"amp")
        out.push_back(L'&');
    else if (name == L"lt")
        out.push_back(L'<');
    else if (name == L"gt")
        out.push_back(L'>');
    else if (name == L"quot")
        out.push_back(L'"');
    else if (name == L"apos")
        out.push_back(L'\'');
    else if (name.size() > 1 && name[0] == L'#') {
        const bool hex = name[1] == L'x';
        const std::wstring_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return false;
        unsigned long value = 0;
        for (wchar_t d : digits) {
            unsigned digit;
            if (d >= L'0' && d <= L'9')
                digit = static_cast<unsigned>(d - L'0');
            else if (hex && d >= L'a' && d <= L'f')
                digit = static_cast<unsigned>(d - L'a' + 10);
            else if (hex && d >= L'A' && d <= L'F')
                digit = static_cast<unsigned>(d - L'A' + 10);
            else
                return false;
            // "&#x41;" gives 4 and then 4 * 16 + 1 = 65, the letter A. The limit is tested after
            // each digit, so a long row of digits is refused before the value can overflow.
            value = value * (hex ? 16 : 10) + digit;
            if (value > 0x10FFFF)
                return false;
        }
        // XML has no character zero, so "&#0;" is refused.
        if (value == 0)
            return false;
        out.push_back(static_cast<wchar_t>(value));
    } else {
        return false;
    }
    i = end + 1;
    return true;
}

}  // namespace

bool CXmlSelectionNamespaces::Parse(std::wstring_view text, Bindings& bindings)
{
    Bindings result;
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && IsSpace(text[i]))
            ++i;
    };
    skipSpace();
    while (i < text.size()) {
        if (text.substr(i, 5) != L"xmlns")
            return false;
        i += 5;
        std::wstring prefix;
        bool hasPrefix = false;
        if (i < text.size() && text[i] == L':') {
            hasPrefix = true;
            ++i;
            while (i < text.size() && !IsSpace(text[i]) && text[i] != L'=')
                prefix.push_back(text[i++]);
            // libxml2 answers 0 for a valid name. The empty prefix of "xmlns:=" fails here too.
            if (xmlValidateNCName(reinterpret_cast<const xmlChar*>(ToUtf8(prefix).c_str()), 0) != 0)
                return false;
        }
        skipSpace();
        if (i >= text.size() || text[i] != L'=')
            return false;
        ++i;
        skipSpace();
        if (i >= text.size() || (text[i] != L'"' && text[i] != L'\''))
            return false;
        const wchar_t quote = text[i++];
        std::wstring value;
        while (i < text.size() && text[i] != quote) {
            // A bare '<' is not allowed in an XML attribute value; it has to be written as a
            // reference.
            if (text[i] == L'<')
                return false;
            if (text[i] == L'&') {
                if (!ReadReference(text, i, value))
                    return false;
            } else {
                value.push_back(text[i++]);
            }
        }
        // The text ended before the closing quote.
        if (i >= text.size())
            return false;
        ++i;
        // Declarations need white space between them: xmlns:a="x"xmlns:b="y" is refused.
        if (i < text.size() && !IsSpace(text[i]))
            return false;
        skipSpace();
        if (hasPrefix) {
            // Namespaces in XML 1.0 does not let a prefix be bound to the empty URI.
            if (value.empty())
                return false;
            result.emplace_back(ToUtf8(prefix), ToUtf8(value));
        }
    }
    bindings = std::move(result);
    return true;
}

}  // namespace XmlImpl
