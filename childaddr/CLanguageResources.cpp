/*
 * Looks up texts by id, asking the DTM for its language at each load and falling back to index 1
 * if that fails.
 */
#include "childaddr/CLanguageResources.h"

#include "childaddr/WendalTexts.h"

namespace wendal {

LONG CLanguageResources::LanguageIndex() const
{
    LONG language = 1;
    CComPtr<IPQ_GUIInterface> gui = m_gui.Get<IPQ_GUIInterface>();
    if (!gui || gui->getLanguage(&language) != S_OK)
        return 1;
    return language;
}

bool CLanguageResources::loadString(UINT id, CComBSTR& text) const
{
    return LoadWendalString(id, LanguageIndex(), text);
}

}  // namespace wendal
