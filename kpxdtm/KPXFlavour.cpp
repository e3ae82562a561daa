#include "kpxdtm/KPXFlavour.h"

#include "kpxdtm/CKPXConstructors.h"
#include "kpxdtm/KPXStringTable.h"

const T_DTM_FLAVOUR KPXFlavour = {
    MakeGuid("80EAB3D1-E006-4539-BE4A-FEE46445376A"),
    MakeGuid("67CFB27E-EFDD-4829-9739-FDEC95786205"),
    L"ZV7 KPX",
    &KPXStrings,
    &CreateKPXConstructors,
    CKPXConstructors::FrameControlProgId,
    // A frame's device type that does not read: the PROFIBUS central module.
    29,
    // The parent channel's abort is shown.
    124,
    true,
    true,
    true,
};
