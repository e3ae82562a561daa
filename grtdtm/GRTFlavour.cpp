#include "grtdtm/GRTFlavour.h"

#include "grtdtm/CGRTConstructors.h"
#include "grtdtm/CGRTParameter.h"
#include "grtdtm/GRTStringTable.h"

const T_DTM_FLAVOUR GRTFlavour = {
    MakeGuid("8775155C-3CD7-414F-9DF8-3E4611B22A81"),
    MakeGuid("61AEEB63-1245-4F81-BC60-6050549E1CE0"),
    L"ZV7 GRT",
    &GRTStrings,
    &CreateGRTConstructors,
    CGRTParameter::FrameControlProgId,
    // A frame's device type that does not read is refused.
    -1,
    // The parent channel's abort is not shown.
    0,
    false,
    false,
    false,
};
