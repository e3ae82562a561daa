// Decides whether the current FDT user may perform an operation of a given
// access kind, and tells the user through the frame application when not.
#pragma once

#include "common/helperclass/IDataSetUserLevel.h"
#include "common/helperclass/ILanguageResources.h"

class CAccessRights {
public:
    // Access kinds 0 to 2 need an operator, kind 3 a planning engineer.
    static constexpr ULONG HighestAccessKind = 3;
    // The denial text "Current user has no access rights" in each DTM's string table.
    static constexpr LONG CentralModuleDenialTextId = 304;
    static constexpr LONG IoModuleDenialTextId = 220;

    // Neither is owned.
    CAccessRights(IDataSetUserLevel* dataSetFunctions, ILanguageResources* languageResources, LONG denialTextId);
    virtual ~CAccessRights() = default;

    // With showMessage a denial also reaches the user as an error message.
    bool CheckAccess(ULONG accessKind, bool showMessage);
    bool HasAccess(LONG accessKind);
    bool HasUserLevel(LONG level);

private:
    bool Allows(ULONG accessKind);

    IDataSetUserLevel* m_dataSetFunctions;
    ILanguageResources* m_languageResources;
    LONG m_denialTextId;
};
