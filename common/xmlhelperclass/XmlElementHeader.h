// Head of every element record: which element it is and how many of its
// attributes the document layer writes and reads.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

struct XmlElementHeader {
    XmlElementHeader();

    // Empty, or the "x-schema:" namespace of the schema that the tag's
    // prefix (or the record) names; an empty namespace makes the document
    // create the element in the namespace it was prepared with.
    CComBSTR nameSpace;
    // Qualified element name exactly as written, prefix included.
    CComBSTR tag;
    // The first `count` attributes are written and read, the rest are not.
    ULONG count;
};
