// The module label print's view of the station: one label record per call,
// the central module first (its label picture from the catalogue's type
// number), then slots 1 to 16 as their I/O-module DTMs describe
// themselves, each headed by the station's label line: its bus or IP
// address, the DTM's name and the slot.
#pragma once

#include "dtmcore/ZV7DataSetRecords.h"
#include "platform/win/WinTypes.h"

#include <functional>
#include <string>

class CBrenkHWDBProxy;
class IKPXChildRecords;

class CKPXModullabelPrint {
public:
    static constexpr LONG StatusDelivered = 1;
    static constexpr LONG StatusFailed = 2;
    static constexpr LONG StatusEnd = 4;
    static constexpr LONG LastPosition = 16;
    static constexpr std::size_t MaxLineLength = 259;

    // The data set's fields are read at each use; none is owned. language
    // gives the catalogue's language index.
    CKPXModullabelPrint(CBrenkHWDBProxy* database, const LONG* moduleId, const DWORD* address,
                        IKPXChildRecords* children, std::function<LONG()> language);
    virtual ~CKPXModullabelPrint();

    // first 1 starts with the central module. Status 1 delivered, 2 failed
    // (the enumeration goes on), 4 past slot 16.
    bool GetNextLabel(BYTE first, const std::wstring& labelText, T_MODUL_LABEL* label, LONG* status);
    // The label line of the current position; empty when the catalogue
    // cannot say which bus the central module has.
    void GetLabelLine(std::wstring* text);

private:
    bool CentralModuleLabel(T_MODUL_LABEL* label);

    CBrenkHWDBProxy* m_database;
    const LONG* m_moduleId;
    const DWORD* m_address;
    IKPXChildRecords* m_children;
    std::function<LONG()> m_language;
    std::wstring m_labelText;
    LONG m_position = 0;
};
