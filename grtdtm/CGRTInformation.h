// What the I/O-module DTM tells the frame about itself: its name and
// vendor, and as its device types every I/O module of the catalogue, with
// the station bus as its bus and HART for a module with HART channels.
#pragma once

#include "dtmcore/CDtmInformation.h"

#include <memory>

class CBrenkHWDBProxy;
class CLanguageResources;

class CGRTInformation : public CDtmInformation {
public:
    // The language texts (not owned) give the name and vendor; the
    // catalogue is shared with the DTM's other objects.
    CGRTInformation(CComBSTR version, CComBSTR date, std::shared_ptr<CBrenkHWDBProxy> database,
                    CLanguageResources* language);

    // The next I/O module of the catalogue; first 1 starts again. False at
    // the end, and at a module whose HART channels the catalogue cannot tell.
    bool GetDeviceTypeInfo(BYTE first, T_DEVICE_TYPE_INFO* info) override;
    bool GetInformation(BYTE first, T_DEVICE_TYPE_INFO* info) { return GetDeviceTypeInfo(first, info); }

private:
    std::shared_ptr<CBrenkHWDBProxy> m_database;
    CLanguageResources* m_language;
    CComBSTR m_gsdText;
    ULONG m_position = 0;
};
