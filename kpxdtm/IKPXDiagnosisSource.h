// Where the change-id keeper reads the station's last diagnosis: the
// central module's cyclic diagnosis object, which the data set hands over.
#pragma once

#include "platform/win/WinTypes.h"
#include "dtmcore/T_KPX_DIAGNOSIS.h"

class IKPXDiagnosisSource {
public:
    // Status 1 a decoded diagnosis, 2 the last read failed, 3 a read runs;
    // false when the diagnosis cannot be asked at all.
    virtual bool GetDiagnosis(T_KPX_DIAGNOSIS* diagnosis, LONG* status) = 0;

protected:
    ~IKPXDiagnosisSource() = default;
};
