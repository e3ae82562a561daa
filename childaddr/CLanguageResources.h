// The texts of the control in the language of its DTM: each load asks the
// I/O-module DTM for its language anew, so a change of language shows at
// the next load.
#pragma once

#include "childaddr/CGlobalInterface.h"
#include "platform/com/CComBSTR.h"
#include "platform/fdt/IPQ_GUIInterface.h"

namespace wendal {

class CLanguageResources {
public:
    CLanguageResources() : m_gui(IID_IPQ_GUIInterface) { }

    bool Register(IUnknown* gui) { return m_gui.Register(gui); }
    void Revoke() { m_gui.Revoke(); }
    // 0 German, 1 English; English when the DTM cannot be asked.
    LONG LanguageIndex() const;
    // False and an empty text when the text does not exist in that language.
    bool loadString(UINT id, CComBSTR& text) const;

private:
    CGlobalInterface m_gui;
};

}  // namespace wendal
