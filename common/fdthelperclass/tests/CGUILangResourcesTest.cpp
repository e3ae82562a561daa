// The language services of a control against a scripted DTM interface and
// a recording frame container: texts of the library's table by language,
// messages to the frame, questions through the frame's user dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fdthelperclass/CGUILangResources.h"
#include "platform/com/ComObject.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameDialog.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/IPQ_GUIInterface.h"

namespace {

const T_GUI_STRING Strings[] = {
    {156, L"Unbekannter Fehler", L"Unknown Error"},
    {157, L"Nur deutsch", nullptr},
    {158, L"", L"English only"},
};

// The DTM's user-interface interface as the language services call it.
struct IFakeGUIInterface : IUnknown {
    ZV7_INTERFACE(IFakeGUIInterface, IUnknown, "6F1F2C51-4B7A-4E0B-9A43-2D6B7B3C9E10")
    virtual HRESULT getLanguage(LONG* language) = 0;
    virtual HRESULT getContainer(IUnknown** container) = 0;
    virtual HRESULT getSystemTag(BSTR* tag) = 0;
};

CComBSTR SchemaFolder()
{
    return fdttest::SchemaFolderText();
}

std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    const std::size_t at = text.find(from);
    if (at != std::wstring::npos)
        text.replace(at, from.size(), to);
    return text;
}

class FakeContainer final
    : public zv7::com::ComObject<FakeContainer, zv7::com::DispatchImpl<IFrameContainer>,
                                 zv7::com::DispatchImpl<IFrameEvents>, zv7::com::DispatchImpl<IFrameDialog>> {
public:
    std::vector<std::wstring> messages;
    HRESULT messageResult = S_OK;
    // The user dialog: the questions asked and the answer it gives.
    bool offerDialog = true;
    HRESULT dialogResult = S_OK;
    HRESULT schemaResult = S_OK;
    std::wstring replyButton = L"buttonYes";
    std::wstring replyStatus = L"ok";
    std::vector<std::wstring> questions;
    std::wstring questionTag;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!offerDialog && riid == IID_IFrameDialog) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, ppv);
    }
    HRESULT UserDialog(BSTR systemTag, BSTR userMessage, BSTR* answer) override
    {
        questionTag = systemTag;
        questions.emplace_back(userMessage);
        const std::wstring reply =
            Replaced(Replaced(userMessage, L"resultMessage=\"buttonYes\"", L"resultMessage=\"" + replyButton + L"\""),
                     L"resultStatus=\"ok\"", L"resultStatus=\"" + replyStatus + L"\"");
        *answer = SysAllocString(reply.c_str());
        return dialogResult;
    }

    HRESULT OnErrorMessage(BSTR systemTag, BSTR text) override
    {
        messages.push_back(std::wstring(systemTag) + L": " + std::wstring(text));
        return messageResult;
    }
    HRESULT OnParameterChanged(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT OnProgress(BSTR, BSTR, SHORT, SHORT) override { return E_NOTIMPL; }
    HRESULT OnUploadFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnDownloadFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnGUIClosed(BSTR) override { return E_NOTIMPL; }
    HRESULT OnFunctionChanged(BSTR) override { return E_NOTIMPL; }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT OnPrint(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT OnOnlineStateChanged(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnPreparedToRelease(BSTR) override { return E_NOTIMPL; }
    HRESULT OnPreparedToReleaseCommunication(BSTR) override { return E_NOTIMPL; }
    HRESULT OnInvokedFunctionFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnScanResponse(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT SaveRequest(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT LockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT UnlockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetXmlSchemaPath(BSTR* path) override
    {
        *path = SchemaFolder().Copy();
        return schemaResult;
    }
};

// A container that offers no frame events.
class BareContainer final : public zv7::com::ComObject<BareContainer, zv7::com::DispatchImpl<IFrameContainer>> {
public:
    HRESULT SaveRequest(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT LockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT UnlockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetXmlSchemaPath(BSTR*) override { return E_NOTIMPL; }
};

class FakeGUI final : public zv7::com::ComObject<FakeGUI, IFakeGUIInterface> {
public:
    LONG language = 0;
    HRESULT languageResult = S_OK;
    CComPtr<IUnknown> container;
    HRESULT tagResult = S_OK;

    HRESULT getLanguage(LONG* out) override
    {
        *out = language;
        return languageResult;
    }
    HRESULT getContainer(IUnknown** out) override
    {
        *out = container;
        if (*out)
            (*out)->AddRef();
        return S_OK;
    }
    HRESULT getSystemTag(BSTR* tag) override
    {
        *tag = SysAllocString(L"KPX1");
        return tagResult;
    }
};

class GUILangResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_gui = new FakeGUI;
        m_container = new FakeContainer;
        m_gui->container = static_cast<IFrameContainer*>(m_container.p);
        m_lang.SetGUIInterface(static_cast<IFakeGUIInterface*>(m_gui.p));
    }
    CComPtr<FakeGUI> m_gui;
    CComPtr<FakeContainer> m_container;
    CGUILangResources m_lang{Strings};
};

}  // namespace

TEST_F(GUILangResources, TextsComeInTheDtmLanguageAndMissingOnesAnswerFalseWithEmptyText)
{
    struct Case {
        LONG language;
        HRESULT languageResult;
        LONG id;
        const wchar_t* text;  // null: false
    };
    const Case cases[] = {
        {0, S_OK, 156, L"Unbekannter Fehler"},
        {1, S_OK, 156, L"Unknown Error"},
        {1, S_OK, 157, nullptr},  // German only
        {0, S_OK, 158, nullptr},  // an empty entry is missing
        {1, S_OK, 158, L"English only"},
        {0, S_OK, 999, nullptr},
        {2, S_OK, 156, nullptr},  // a language the table lacks
        {0, E_FAIL, 156, L"Unknown Error"},  // the DTM cannot say: English
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        m_gui->language = c.language;
        m_gui->languageResult = c.languageResult;
        CComBSTR text(L"left over");
        EXPECT_EQ(m_lang.LoadString(c.id, text), c.text != nullptr);
        EXPECT_EQ(std::wstring(text ? static_cast<BSTR>(text) : L""), std::wstring(c.text ? c.text : L""));
    }
}

TEST_F(GUILangResources, WithoutDtmInterfaceTextsAreEnglishAndNothingIsShown)
{
    CGUILangResources lang(Strings);
    CComBSTR text;
    EXPECT_TRUE(lang.LoadString(156, text));
    EXPECT_EQ(std::wstring(text), L"Unknown Error");
    EXPECT_FALSE(lang.ShowMessage(L"x"));
    // The DTM's own interface fits as well as the scripted one.
    m_lang.SetGUIInterface<IPQ_GUIInterface>(nullptr);
    EXPECT_FALSE(m_lang.ShowMessage(L"x"));
}

TEST_F(GUILangResources, MessagesGoToTheFrameUnderTheSystemTag)
{
    EXPECT_TRUE(m_lang.ShowMessage(L"Station offline"));
    m_gui->language = 0;
    EXPECT_TRUE(m_lang.ShowMessageById(156));
    EXPECT_FALSE(m_lang.ShowMessageById(999));
    ASSERT_EQ(m_container->messages.size(), 2u);
    EXPECT_EQ(m_container->messages[0], L"KPX1: Station offline");
    EXPECT_EQ(m_container->messages[1], L"KPX1: Unbekannter Fehler");

    m_container->messageResult = E_FAIL;
    EXPECT_FALSE(m_lang.ShowMessage(L"refused"));
    m_container->messageResult = S_OK;
    m_gui->tagResult = E_FAIL;
    EXPECT_FALSE(m_lang.ShowMessage(L"no tag"));
    EXPECT_EQ(m_container->messages.size(), 3u);  // the refused one was still offered

    m_gui->tagResult = S_OK;
    CComPtr<BareContainer> bare(new BareContainer);
    m_gui->container = static_cast<IFrameContainer*>(bare.p);
    EXPECT_FALSE(m_lang.ShowMessage(L"no events"));
    m_gui->container = nullptr;
    EXPECT_FALSE(m_lang.ShowMessage(L"no container"));
}

TEST_F(GUILangResources, AQuestionCountsOnlyTheFramesChoice)
{
    struct Case {
        const wchar_t* button;
        const wchar_t* status;
        bool result;
        LONG answer;
    };
    const Case cases[] = {
        {L"buttonNo", L"ok", true, 7},
        {L"buttonYes", L"ok", true, 6},
        {L"buttonYes", L"systemResponse", false, 6},
        {L"buttonNo", L"denied", false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.button) + L" " + c.status);
        m_container->replyButton = c.button;
        m_container->replyStatus = c.status;
        LONG answer = 6;
        EXPECT_EQ(m_lang.AskUser(2, 4, &answer, L"Write the parameters\nto the station?", L"Download"), c.result);
        EXPECT_EQ(answer, c.answer);
    }
    // The question as the frame got it: a valid user message under the tag,
    // the line feed kept in its one text line.
    ASSERT_FALSE(m_container->questions.empty());
    const std::wstring& question = m_container->questions.back();
    EXPECT_EQ(m_container->questionTag, L"KPX1");
    FDTXMLMsg xml(SchemaFolder());
    int button = 0;
    int status = 0;
    EXPECT_TRUE(xml.ReadUserMessage(CComBSTR(question.c_str()), &button, &status));
    for (const wchar_t* part : {L"messageQuestion", L"buttonsYesNo", L"messageDefault=\"buttonYes\"",
                                L"fdt:string=\"Write the parameters&#10;to the station?\"", L"title=\"Download\""})
        EXPECT_NE(question.find(part), std::wstring::npos) << std::wstring(part) << L" in " << question;
}

TEST_F(GUILangResources, AQuestionWithoutTheFramesDialogKeepsThePreset)
{
    m_container->offerDialog = false;
    LONG answer = 6;
    EXPECT_FALSE(m_lang.AskUser(2, 4, &answer, L"Download?", L"Download"));
    EXPECT_EQ(answer, 6);
    m_container->offerDialog = true;
    m_container->dialogResult = E_FAIL;
    EXPECT_FALSE(m_lang.AskUser(2, 4, &answer, L"Download?", L"Download"));
    EXPECT_EQ(answer, 6);
    m_container->dialogResult = S_OK;
    m_container->schemaResult = E_FAIL;
    EXPECT_FALSE(m_lang.AskUser(2, 4, &answer, L"Download?", L"Download"));
    EXPECT_FALSE(m_lang.AskUser(2, 4, nullptr, L"Download?", L"Download"));
    EXPECT_EQ(answer, 6);
}
