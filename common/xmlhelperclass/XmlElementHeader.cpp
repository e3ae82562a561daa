/*
 * Starts a record with empty texts and no attributes used.
 */
#include "common/xmlhelperclass/XmlElementHeader.h"

XmlElementHeader::XmlElementHeader() : nameSpace(L""), tag(L""), count(0) { }
