/*
 * Copies the name, vendor, version and date a DTM holds into the caller's record; a null record is
 * skipped and still answers true.
 */
#include "dtmcore/CDtmInformation.h"

CDtmInformation::CDtmInformation(CComBSTR version, CComBSTR date) : m_version(version), m_date(date) { }

CDtmInformation::~CDtmInformation() = default;

bool CDtmInformation::GetVersionInformation(T_VERSION_INFO* information) const
{
    if (information) {
        information->name = m_name;
        information->vendor = m_vendor;
        information->version = m_version;
        information->date = m_date;
    }
    return true;
}
