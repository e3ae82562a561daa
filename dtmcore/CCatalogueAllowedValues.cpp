/*
 * Forwards the request to the borrowed proxy, with handle and language cast to its types; without
 * a proxy the answer is false and the outputs stay untouched.
 */
#include "dtmcore/CCatalogueAllowedValues.h"

#include "dtmcore/CBrenkHWDBProxy.h"

CCatalogueAllowedValues::CCatalogueAllowedValues(CBrenkHWDBProxy* database) : m_database(database) { }

bool CCatalogueAllowedValues::getAllowedValueInformation(ULONG choiceHandle, BYTE language, LONG* rawValue,
                                                         CComBSTR& text)
{
    return m_database &&
           m_database->getAllowedValueInformation(static_cast<LONG>(choiceHandle),
                                                  static_cast<E_IF_BRENK_LANGUAGE_INDEX>(language), rawValue, text);
}
