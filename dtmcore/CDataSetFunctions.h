// The DTM object's link to the frame's data-set services: the user working
// with the DTM and the level of that user, the lock on the data set that an
// editing page holds, and the save request after a change.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CGUID.h"
#include "common/helperclass/IDataSetUserLevel.h"
#include "common/helperclass/IDtmFrameProperties.h"
#include "common/xmlhelperclass/UserDocumentElements.h"
#include "platform/com/CComBSTR.h"

class FDTXMLMsg;

class CDataSetFunctions : public IDataSetUserLevel {
public:
    // Unlocked, an observer without project or user name.
    CDataSetFunctions();
    ~CDataSetFunctions() override;
    CDataSetFunctions(const CDataSetFunctions&) = delete;
    CDataSetFunctions& operator=(const CDataSetFunctions&) = delete;

    // Nothing is owned; both are kept until the DTM object goes.
    void SetEnvironment(FDTXMLMsg* xmlMsg, IDtmFrameProperties* properties);
    // Reads the FDTUserInformation document of the configuration; false (user
    // kept) for a document that does not read.
    bool SetUserInformation(CComBSTR document);
    LONG GetUserLevel();
    bool HasUserLevel(LONG level) override;
    // "observer" 0, "operator" 1, "maintenance" 2, "planningEngineer" 3,
    // compared case-sensitively; any other text 0.
    static LONG ParseUserLevel(const wchar_t* text);

    // Only with *request 1: asks the frame for the lock when the user has the
    // level; a grant gives a new lock id and sets *request back to 1.
    // Otherwise the null id, *request 0 and the held lock id unchanged.
    CGUID LockDataSet(LONG requiredLevel, BYTE* request);
    // Only the current lock id is handed to the frame; true once it unlocked.
    bool UnlockDataSet(CGUID lockId);
    bool IsLockOwner(CGUID lockId);
    // A lock granted by the frame is held.
    bool IsLocked();
    // Asks the frame to save and, granted, reports the changed parameters;
    // true only when both calls succeed. Never throws.
    bool SaveRequest();

private:
    static CGUID NullGuid();

    CCriticalSection m_lock;
    CGUID m_lockId;
    FDTUserInformation m_userInformation;
    FDTXMLMsg* m_xmlMsg = nullptr;
    IDtmFrameProperties* m_properties = nullptr;
};
