// The language services of one frame control (or address control): texts
// of its library's own string table in the DTM's language, messages to the
// user and questions with an answer, both handed to the frame application
// through the container the DTM names. Every text the DTM knows (the
// catalogue's) comes through the DTM instead.
#pragma once

#include <memory>

#include "common/fdthelperclass/T_GUI_STRING.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"

class CGUILangResources {
public:
    // The library's table; it must outlive the object.
    explicit CGUILangResources(T_GUI_STRING_TABLE strings = {});
    virtual ~CGUILangResources();
    CGUILangResources(const CGUILangResources&) = delete;
    CGUILangResources& operator=(const CGUILangResources&) = delete;

    // Keeps a counted reference to the DTM's user-interface interface,
    // replacing an earlier one; null lets go. GUI is the DTM's interface
    // with getLanguage, getContainer and getSystemTag.
    template <class GUI>
    void SetGUIInterface(GUI* gui)
    {
        m_gui.reset(gui != nullptr ? new T_GUILink<GUI>(gui) : nullptr);
    }

    // The language index of the DTM: 0 German, 1 English; English when the
    // DTM cannot be asked.
    LONG GetLanguage();
    // The text of the library's string id in the DTM's language. False, and
    // an empty text, for an id, a language or a text the table lacks.
    bool LoadString(LONG id, CComBSTR& text);
    // An error message of the frame application under the DTM's system tag.
    bool ShowMessage(const CComBSTR& text);
    // LoadString, then ShowMessage; false (nothing shown) without the text.
    bool ShowMessageById(LONG id);
    // A question to the user through the frame application's user dialog,
    // with the preset answer as the default button. True only when the
    // frame answered with a choice ("ok": the user's, a script rule's or a
    // command-line answer): answer then holds the button (6 yes, 7 no, ...).
    // Otherwise false, and the answer keeps its preset, so a frame that
    // answers on its own never confirms anything.
    bool AskUser(LONG kind, LONG buttons, LONG* answer, const CComBSTR& text, const CComBSTR& title);

private:
    struct GUILink {
        virtual ~GUILink() = default;
        virtual HRESULT GetLanguage(LONG* language) = 0;
        virtual HRESULT GetContainer(IUnknown** container) = 0;
        virtual HRESULT GetSystemTag(BSTR* tag) = 0;
    };
    template <class GUI>
    struct T_GUILink : GUILink {
        explicit T_GUILink(GUI* p) : gui(p) { }
        HRESULT GetLanguage(LONG* language) override { return gui->getLanguage(language); }
        HRESULT GetContainer(IUnknown** container) override { return gui->getContainer(container); }
        HRESULT GetSystemTag(BSTR* tag) override { return gui->getSystemTag(tag); }
        CComPtr<GUI> gui;
    };

    // The frame's container and the DTM's system tag; false when either
    // cannot be had.
    bool GetContainerAndTag(CComPtr<IUnknown>& container, CComBSTR& tag);

    T_GUI_STRING_TABLE m_strings;
    std::unique_ptr<GUILink> m_gui;
};
