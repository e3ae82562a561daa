// Copies of an attribute's value into the caller's variable, shared by the
// typed getters of the element records.
#pragma once

#include "common/xmlhelperclass/XmlAttribute.h"

// The byte of the value; an integer value gives its low byte. A value that
// holds no number (a text the reader did not convert) gives 0, so that the
// storage of a text is never read as a number.
bool XmlCopyByteValue(const XmlAttribute& attribute, BYTE& out);

// The 32-bit value of an integer value (VT_I4, VT_UI4, and the smaller
// integer kinds widened); 0 for a value that holds no integer.
bool XmlCopyLongValue(const XmlAttribute& attribute, LONG& out);

// A copy of a text value; true when the copy equals the source. A value that
// is no text gives the empty text and false.
bool XmlCopyBstrValue(const XmlAttribute& attribute, CComBSTR& out);

// The getters' forms: the copy itself.
CComBSTR XmlTextValue(const XmlAttribute& attribute);
BYTE XmlByteValue(const XmlAttribute& attribute);
LONG XmlLongValue(const XmlAttribute& attribute);
// An errorCode text of an answer read as hexadecimal (HexTextToNumber).
ULONG XmlErrorCodeValue(const XmlAttribute& attribute);
