// The page's side of a module's current diagnoses and of the station's
// state: the diagnoses active now into a pool that the diagnosis lists show
// with an icon each, and the states of both central-module processor units
// and of the 16 slots. It writes nothing. Only the central module answers
// the station state.
#pragma once

#include "common/helperclass/T_GITInterface.h"
#include "common/helperclass/T_Pool.h"
#include "dlgs/ReaderRecords.h"
#include "platform/fdt/IBRENK_Diagnostics.h"

class CDiagnoseBase {
public:
    CDiagnoseBase() = default;
    virtual ~CDiagnoseBase();
    CDiagnoseBase(const CDiagnoseBase&) = delete;
    CDiagnoseBase& operator=(const CDiagnoseBase&) = delete;

    bool Attach(IUnknown* dtm);

    // 4 when the list was read to its end: the pool then holds exactly the
    // diagnoses active now. 3 busy, 2 failed, 0 not ready: the pool holds
    // what it held, as far as this read replaced it.
    LONG ReadDiagnoses();
    // False while the answer is still missing (the page asks again);
    // a busy DTM leaves the record as it was and answers true.
    bool ReadModuleStates(T_STATION_STATE& state);

    T_Pool<ULONG, T_DIAGNOSTIC>& Diagnoses() { return m_diagnoses; }

private:
    CComPtr<IBRENK_Diagnostics> Interface() const { return m_diagnostics.Get(); }

    T_Pool<ULONG, T_DIAGNOSTIC> m_diagnoses;
    T_GITInterface<IBRENK_Diagnostics> m_diagnostics;
};
