// Where a control's captions and labels come from: the DTM's texts by id
// (the 22000 and 30000 series), in the DTM's language. A text the DTM does
// not know leaves the caller's text as it was, so a caller passes its
// default in.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

class IDialogTextSource {
public:
    virtual ~IDialogTextSource() = default;
    virtual void GetText(LONG id, CComBSTR& text) = 0;
};
