// The catalogue's choice texts as a data set's audit trail asks for them:
// the display text of a choice entry in a language, from the hardware
// database.
#pragma once

#include "common/helperclass/IAllowedValueSource.h"

class CBrenkHWDBProxy;

class CCatalogueAllowedValues final : public IAllowedValueSource {
public:
    // Not owned; null answers nothing.
    explicit CCatalogueAllowedValues(CBrenkHWDBProxy* database);
    bool getAllowedValueInformation(ULONG choiceHandle, BYTE language, LONG* rawValue, CComBSTR& text) override;

private:
    CBrenkHWDBProxy* m_database;
};
