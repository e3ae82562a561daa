// The data set's keeper of the station's change id, as the station data
// objects use it: a parameter write asks it for the new id that travels in
// front of the parameter image. The central module's data set implements it
// itself; an I/O module's data set forwards to its central module.
#pragma once

#include "platform/com/HResult.h"
#include "platform/win/WinTypes.h"

class IChangeID {
public:
    // accept -1 confirms the id handed out last; any other value rolls it back.
    virtual HRESULT Commit(SHORT accept) = 0;
    // The next id, its two bytes exchanged (the station's order when written
    // low byte first); E_FAIL while a new id is still pending.
    virtual HRESULT GetNewChangeId(SHORT force, USHORT* id) = 0;
    // Both answers VARIANT_BOOL: the station's id equals the DTM's, and a
    // station read is running.
    virtual HRESULT IsChanged(SHORT* consistent, SHORT* reading) = 0;
    virtual ~IChangeID() = default;
};
