// What an I/O module asks of its parent central-module DTM about the
// station: the central module's identity, the online compare of the
// module's own slot and whether the station is on Ethernet.
#pragma once

#include "common/helperclass/T_GITInterface.h"
#include "dtmcore/ZV7DataSetRecords.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"
#include "platform/fdt/IBRENK_Properties.h"
#include "platform/win/WinTypes.h"

class CKPXParentHandler {
public:
    // Both holders are the data set's, which revokes their entries; slot:
    // the data set's slot field.
    CKPXParentHandler(const T_GITInterface<IBRENK_PrivateOnlineAccess>& onlineAccess,
                      const T_GITInterface<IBRENK_Properties>& properties, const LONG* slot);
    virtual ~CKPXParentHandler() = default;
    CKPXParentHandler(const CKPXParentHandler&) = delete;
    CKPXParentHandler& operator=(const CKPXParentHandler&) = delete;

    // Each true only when the parent answered S_OK.
    bool GetParentDeviceName(T_DEVICE_INFO* info);
    bool GetOnlineCompareText(T_COMPARE_TEXT* compare);
    // -1 an Ethernet central module, 0 PROFIBUS.
    bool IsParentEthernet(VARIANT_BOOL* ethernet);

private:
    const T_GITInterface<IBRENK_PrivateOnlineAccess>& m_onlineAccess;
    const T_GITInterface<IBRENK_Properties>& m_properties;
    const LONG* m_slot;
};
