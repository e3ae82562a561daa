// What the central module's files, documents and labels read of the
// I/O-module child DTMs in its slots: their signal-list entries (export
// and import), their module records (module list, slot list) and their
// label texts. The DTM reaches the children through the frame's topology
// (CKPXChildRecords); tests hand in children of their own.
#pragma once

#include "dtmcore/ZV7DataSetRecords.h"
#include "platform/win/WinTypes.h"

class IKPXChildRecords {
public:
    // Slot 1..16; first -1 restarts the child's entries. False after the
    // last one, or without a child.
    virtual bool GetChildSignalListEntry(BYTE slot, SHORT first, T_SIGNAL_LIST_ENTRY* entry) = 0;
    // To the child of the entry's module number; false without a child or
    // when it refuses.
    virtual bool SetChildSignalListEntry(const T_SIGNAL_LIST_ENTRY& entry) = 0;
    // The child of the entry's module number saves its data set.
    virtual void RequestChildSave(const T_SIGNAL_LIST_ENTRY& entry) = 0;
    // status 1 when the record was filled.
    virtual bool GetChildModuleInfo(BYTE slot, T_MODUL_RECORD* info, LONG* status) = 0;
    // status 1 when the label was delivered.
    virtual bool GetChildLabelTexts(BYTE slot, T_MODUL_LABEL* label, LONG* status) = 0;

protected:
    ~IKPXChildRecords() = default;
};
