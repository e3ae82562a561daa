/*
 * Serves a control with texts from its string table and passes messages and questions to the frame
 * application. Each request starts at the DTM link m_gui: it gives the language for a text lookup,
 * or the container and system tag, and the container is then queried for the frame interface
 * needed. Without a link, texts come in English, and messages and questions return false.
 */
#include "common/fdthelperclass/CGUILangResources.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/UserDocumentElements.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameDialog.h"
#include "platform/fdt/IFrameEvents.h"

CGUILangResources::CGUILangResources(T_GUI_STRING_TABLE strings) : m_strings(strings) { }

CGUILangResources::~CGUILangResources() = default;

LONG CGUILangResources::GetLanguage()
{
    LONG language = 1;
    try {
        // Anything but S_OK counts as no answer, and the index is set again because a failed call
        // may already have written to it.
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
        // Emptied before the search, so a miss does not leave the caller's old text behind.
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

// Has no catch of its own; ShowMessage and AskUser call it inside their try blocks.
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

bool CGUILangResources::AskUser(LONG kind, LONG buttons, LONG* answer, const CComBSTR& text, const CComBSTR& title)
{
    try {
        if (answer == nullptr)
            return false;
        CComPtr<IUnknown> container;
        CComBSTR tag;
        if (!GetContainerAndTag(container, tag))
            return false;
        CComPtr<IFrameContainer> frame;
        CComBSTR schemaFolder;
        if (container->QueryInterface(IID_PPV_ARGS(&frame)) != S_OK || !frame ||
            frame->GetXmlSchemaPath(&schemaFolder) != S_OK)
            return false;
        FDTXMLMsg xml(schemaFolder);
        CComBSTR question;
        if (!xml.CreateUserMessage(kind, buttons, *answer, title, text, question))
            return false;
        CComPtr<IFrameDialog> dialog;
        if (container->QueryInterface(IID_PPV_ARGS(&dialog)) != S_OK || !dialog)
            return false;
        CComBSTR reply;
        if (dialog->UserDialog(tag, question, &reply) != S_OK)
            return false;
        int button = 0;
        int status = 0;
        // A readable reply is not enough: with preset 6 and a reply of button 7, the answer
        // becomes 7 only under status ok and otherwise stays 6.
        if (!xml.ReadUserMessage(reply, &button, &status) ||
            status != FDTUserMessageElement::ResultStatusFromText(L"ok"))
            return false;
        *answer = button;
        return true;
    } catch (...) {
        return false;
    }
}
