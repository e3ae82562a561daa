// The text that a VARIANT value becomes in an attribute or in an XPath
// comparison. Numbers are written in the C locale, so that a document reads
// the same on every station PC.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/com/Variant.h"

#include <string>

// Booleans give "true" (all bits set) or "false"; integers their decimal
// digits; floats the shortest text that reads back to the same number; a
// text itself; an empty value the empty text. False for a value that has
// no text form (out is then empty).
bool XmlValueToText(const VARIANT& value, CComBSTR& text);
// The same text into a string whose room is reused (one value after
// another of a document build).
bool XmlValueToText(const VARIANT& value, std::wstring& text);
