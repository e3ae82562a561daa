// What a DTM tells about itself: its name, vendor, version and date, and
// the device types it handles, one after the other. Each gateway DTM derives
// it and fills the name and vendor.
#pragma once

#include "common/xmlhelperclass/T_DEVICE_TYPE_INFO.h"
#include "common/xmlhelperclass/T_VERSION_INFO.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

class CDtmInformation {
public:
    // The library file's version and date (GetModuleVersionAndDate).
    CDtmInformation(CComBSTR version, CComBSTR date);
    virtual ~CDtmInformation();
    CDtmInformation(const CDtmInformation&) = delete;
    CDtmInformation& operator=(const CDtmInformation&) = delete;

    // The next device type of the DTM; first 1 restarts. False past the last.
    virtual bool GetDeviceTypeInfo(BYTE first, T_DEVICE_TYPE_INFO* info) = 0;
    // Name, vendor, version and date; always true.
    bool GetVersionInformation(T_VERSION_INFO* information) const;

protected:
    void SetName(CComBSTR name) { m_name = name; }
    void SetVendor(CComBSTR vendor) { m_vendor = vendor; }

private:
    CComBSTR m_name;
    CComBSTR m_vendor;
    CComBSTR m_version;
    CComBSTR m_date;
};
