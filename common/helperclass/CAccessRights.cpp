/*
 * Answers permission questions by turning an access kind into a user level and asking the data set
 * functions for it. CheckAccess and HasAccess both go through Allows, which ends in HasUserLevel;
 * without data set functions, or after an exception, the answer is no.
 */
#include "common/helperclass/CAccessRights.h"

CAccessRights::CAccessRights(IDataSetUserLevel* dataSetFunctions, ILanguageResources* languageResources,
                             LONG denialTextId)
    : m_dataSetFunctions(dataSetFunctions), m_languageResources(languageResources), m_denialTextId(denialTextId)
{
}

bool CAccessRights::CheckAccess(ULONG accessKind, bool showMessage)
{
    try {
        const bool allowed = Allows(accessKind);
        if (!allowed && showMessage && m_languageResources)
            m_languageResources->sendOnErrorMessage(m_denialTextId);
        return allowed;
    } catch (...) {
        return false;
    }
}

bool CAccessRights::HasAccess(LONG accessKind)
{
    try {
        // Negative kinds are refused before the cast, which would turn -1 into a huge unsigned
        // number.
        return accessKind >= 0 && Allows(static_cast<ULONG>(accessKind));
    } catch (...) {
        return false;
    }
}

bool CAccessRights::HasUserLevel(LONG level)
{
    try {
        return m_dataSetFunctions && m_dataSetFunctions->HasUserLevel(level);
    } catch (...) {
        return false;
    }
}

bool CAccessRights::Allows(ULONG accessKind)
{
    if (accessKind > HighestAccessKind)
        return false;
    return HasUserLevel(accessKind == HighestAccessKind ? IDataSetUserLevel::PlanningEngineer
                                                        : IDataSetUserLevel::Operator);
}
