// The I/O-module child DTMs of the slots as the frame's topology lists
// them, each asked through its private interfaces at every call.
#pragma once

#include "dtmcore/CGRTChildHandler.h"
#include "kpxdtm/IKPXChildRecords.h"

class CKPXChildRecords : public IKPXChildRecords {
public:
    // The data set's fields, read at every call; no cache: files and
    // labels always read what the children hold now.
    CKPXChildRecords(FDTXMLMsg* const* xmlMsg, CDtmProperties* const* properties);
    virtual ~CKPXChildRecords();

    bool GetChildSignalListEntry(BYTE slot, SHORT first, T_SIGNAL_LIST_ENTRY* entry) override;
    bool SetChildSignalListEntry(const T_SIGNAL_LIST_ENTRY& entry) override;
    void RequestChildSave(const T_SIGNAL_LIST_ENTRY& entry) override;
    bool GetChildModuleInfo(BYTE slot, T_MODUL_RECORD* info, LONG* status) override;
    bool GetChildLabelTexts(BYTE slot, T_MODUL_LABEL* label, LONG* status) override;

private:
    CGRTChildHandler m_handler;
};
