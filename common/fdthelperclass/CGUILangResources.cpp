#include "common/fdthelperclass/CGUILangResources.h"

#include "platform/fdt/IFrameEvents.h"

CGUILangResources::CGUILangResources(T_GUI_STRING_TABLE strings) : m_strings(strings) {}

CGUILangResources::~CGUILangResources() = default;

LONG CGUILangResources::GetLanguage()
{
    LONG language = 1;
    try {
        if (m_gui == nullptr || m_gui->GetLanguage(&language) != S_OK)
            language = 1;
    } catch (...) {
        language = 1;
    }
    return language;
}

bool CGUILangResources::LoadString(LONG id, CComBSTR& text)
{
    try {
        const LONG language = GetLanguage();
        text.Empty();
        const wchar_t* found = FindGUIString(m_strings, id, language);
        if (found == nullptr)
            return false;
        text = found;
        return true;
    } catch (...) {
        return false;
    }
}

bool CGUILangResources::GetContainerAndTag(CComPtr<IUnknown>& container, CComBSTR& tag)
{
    if (m_gui == nullptr)
        return false;
    if (m_gui->GetContainer(&container) != S_OK || !container)
        return false;
    return m_gui->GetSystemTag(&tag) == S_OK;
}

bool CGUILangResources::ShowMessage(const CComBSTR& text)
{
    try {
        CComPtr<IUnknown> container;
        CComBSTR tag;
        if (!GetContainerAndTag(container, tag))
            return false;
        CComPtr<IFrameEvents> events;
        if (container->QueryInterface(IID_PPV_ARGS(&events)) != S_OK || events == nullptr)
            return false;
        return events->OnErrorMessage(tag, text) == S_OK;
    } catch (...) {
        return false;
    }
}

bool CGUILangResources::ShowMessageById(LONG id)
{
    CComBSTR text;
    return LoadString(id, text) && ShowMessage(text);
}
