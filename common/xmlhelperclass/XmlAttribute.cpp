/*
 * Fills the attribute entries of element records: Named sets the name with its namespace, and the
 * setters store a value whose variant type follows the parameter's type. That type matters later,
 * since the text conversion and the typed getters choose by value.vt. The one-argument Named takes
 * the namespace from a fixed prefix table, which XmlNamespaceOfPrefix searches.
 */
#include "common/xmlhelperclass/XmlAttribute.h"

#include <cwchar>

namespace {

struct PrefixNamespace {
    const wchar_t* prefix;
    const wchar_t* nameSpace;
};

// The prefixes that element records write, with the schema each stands for.
constexpr PrefixNamespace kPrefixes[] = {
    {L"fdt", L"x-schema:FDTDataTypesSchema.xml"},
    {L"appId", L"x-schema:FDTApplicationIdSchema.xml"},
    {L"profibusident", L"x-schema:FDTProfibusIdentSchema.xml"},
    {L"func", L"x-schema:DTMFunctionsSchema.xml"},
    {L"fdthart", L"x-schema:FDTHARTCommunicationSchema.xml"},
    {L"fdthartdevice", L"x-schema:DTMHARTDeviceSchema.xml"},
    {L"fftypes", L"x-schema:FdtFFDataTypesSchema.xml"},
};

}  // namespace

CComBSTR XmlNamespaceOfPrefix(LPCWSTR qualifiedName)
{
    if (qualifiedName != nullptr) {
        const wchar_t* colon = std::wcschr(qualifiedName, L':');
        if (colon != nullptr) {
            const std::size_t length = static_cast<std::size_t>(colon - qualifiedName);
            for (const PrefixNamespace& entry : kPrefixes) {
                // The lengths must agree as well: for "fdthart:x" the length is 7, so the entry
                // "fdt" with length 3 is passed over although the name starts with it. The
                // comparison is case-sensitive.
                if (std::wcslen(entry.prefix) == length && std::wcsncmp(entry.prefix, qualifiedName, length) == 0)
                    return CComBSTR(entry.nameSpace);
            }
        }
    }
    return CComBSTR(L"");
}

XmlAttribute::XmlAttribute() : nameSpace(L""), name(L""), value(static_cast<LONG>(0)) { }

XmlAttribute& XmlAttribute::Named(LPCWSTR qualifiedName)
{
    name = qualifiedName != nullptr ? qualifiedName : L"";
    nameSpace = XmlNamespaceOfPrefix(qualifiedName);
    return *this;
}

XmlAttribute& XmlAttribute::Named(LPCWSTR qualifiedName, LPCWSTR attributeNamespace)
{
    name = qualifiedName != nullptr ? qualifiedName : L"";
    nameSpace = attributeNamespace != nullptr ? attributeNamespace : L"";
    return *this;
}

void XmlAttribute::SetText(LPCWSTR text)
{
    // Null still stores a text, so the value does not keep a number from before.
    value = CComBSTR(text != nullptr ? text : L"");
}

void XmlAttribute::SetByte(BYTE number)
{
    value = number;
}

void XmlAttribute::SetWord(WORD number)
{
    value = number;
}

void XmlAttribute::SetNumber(LONG number)
{
    value = number;
}

void XmlAttribute::SetUnsigned(ULONG number)
{
    value = number;
}

void XmlAttribute::SetFloat(float number)
{
    value = number;
}

// Source and target are the same variant. The result code is dropped, so whether the conversion
// worked shows only in value.vt.
void XmlAttribute::ConvertTo(VARTYPE type)
{
    ::VariantChangeType(&value, &value, 0, type);
}
