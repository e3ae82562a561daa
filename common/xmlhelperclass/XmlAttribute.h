// One attribute of an element record: its qualified name, the namespace of
// its prefix and its value.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/com/CComVariant.h"
#include "platform/win/WinTypes.h"

struct XmlAttribute {
    // Empty texts and the number 0: an attribute that a record names but
    // does not set is written as "0".
    XmlAttribute();

    // Sets the qualified name and the namespace that its prefix stands for
    // (none for an unprefixed name). Returns the attribute for the value.
    XmlAttribute& Named(LPCWSTR qualifiedName);
    // Sets the name with a namespace of the caller's choice (the FF data
    // types give unprefixed names a namespace; namespace declarations
    // written as attributes have none).
    XmlAttribute& Named(LPCWSTR qualifiedName, LPCWSTR attributeNamespace);

    void SetText(LPCWSTR text);  // null counts as the empty text
    void SetByte(BYTE number);
    void SetWord(WORD number);
    void SetNumber(LONG number);
    void SetUnsigned(ULONG number);
    void SetFloat(float number);

    // The reader's conversion of a read text to a number type, in place; a
    // text that does not convert stays a text.
    void ConvertTo(VARTYPE type);

    CComBSTR nameSpace;
    CComBSTR name;
    CComVariant value;
};

// The namespace that a prefix of a qualified tag or attribute name stands
// for in the FDT documents; empty for no prefix or a prefix without schema.
CComBSTR XmlNamespaceOfPrefix(LPCWSTR qualifiedName);
