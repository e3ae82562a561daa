// The language services of a control against a scripted DTM interface and
// the frame core's container: texts of the library's table by language,
// messages to the frame, questions through the frame's user dialog.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/fdthelperclass/CGUILangResources.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "frame/core/CFrameCore.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IFrameContainer.h"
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

using zv7::frame::CFrameCore;
using zv7::frame::FrameEvent;

// The frame around the DTM "KPX1"; its user dialog answers the default.
std::shared_ptr<CFrameCore> MakeFrame()
{
    auto frame = CFrameCore::Create();
    frame->SetSchemaFolder(std::wstring(SchemaFolder()));
    frame->AddFakeNode(L"KPX1", nullptr);
    return frame;
}

// The texts of the calls of that method the frame received, in order.
std::vector<std::wstring> Received(CFrameCore& frame, const std::string& method, const std::string& argument)
{
    std::vector<std::wstring> texts;
    for (const FrameEvent& event : frame.Recorder().Events())
        if (event.dir == "in" && event.method == method)
            texts.push_back(zv7::frame::Widen(event.Arg(argument)));
    return texts;
}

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
        UseFrame(MakeFrame());
        m_lang.SetGUIInterface(static_cast<IFakeGUIInterface*>(m_gui.p));
    }
    void UseFrame(std::shared_ptr<CFrameCore> frame)
    {
        m_frame = std::move(frame);
        m_gui->container = m_frame->Container(L"KPX1");
    }
    // "KPX1: TEXT" for each message the frame received.
    std::vector<std::wstring> Messages()
    {
        std::vector<std::wstring> messages;
        for (const FrameEvent& event : m_frame->Recorder().Events())
            if (event.method == "OnErrorMessage")
                messages.push_back(zv7::frame::Widen(event.tag + ": " + event.Arg("text")));
        return messages;
    }
    CComPtr<FakeGUI> m_gui;
    std::shared_ptr<CFrameCore> m_frame;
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
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0], L"KPX1: Station offline");
    EXPECT_EQ(Messages()[1], L"KPX1: Unbekannter Fehler");

    m_frame->Answers().Fail("OnErrorMessage", E_FAIL);
    EXPECT_FALSE(m_lang.ShowMessage(L"refused"));
    m_frame->Answers().Fail("OnErrorMessage", S_OK);
    m_gui->tagResult = E_FAIL;
    EXPECT_FALSE(m_lang.ShowMessage(L"no tag"));
    EXPECT_EQ(Messages().size(), 3u);  // the refused one was still offered

    m_gui->tagResult = S_OK;
    m_frame->Answers().Withhold("IFrameEvents");
    EXPECT_FALSE(m_lang.ShowMessage(L"no events"));
    EXPECT_EQ(Messages().size(), 3u);
    m_gui->container = nullptr;
    EXPECT_FALSE(m_lang.ShowMessage(L"no container"));
}

TEST_F(GUILangResources, AQuestionCountsOnlyTheFramesChoice)
{
    struct Case {
        const char* button;  // the frame's answer; null: none, the default goes back
        const wchar_t* status;
        bool result;
        LONG answer;
    };
    const Case cases[] = {
        {"no", L"ok", true, 7},
        {"yes", L"ok", true, 6},
        {nullptr, L"systemResponse", false, 6},  // the default is buttonYes
        {"no", L"denied", false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button ? c.button : "default"));
        UseFrame(MakeFrame());
        if (c.button) {
            ASSERT_TRUE(m_frame->DialogRules().SetAnswer(c.button, c.status));
        }
        LONG answer = 6;
        EXPECT_EQ(m_lang.AskUser(2, 4, &answer, L"Write the parameters\nto the station?", L"Download"), c.result);
        EXPECT_EQ(answer, c.answer);
        const auto sent = m_frame->Recorder().Find({"UserDialog", "KPX1", {}});
        ASSERT_TRUE(sent);
        EXPECT_EQ(zv7::frame::Widen(sent->Arg("status")), c.status);
    }
    // The question as the frame got it: a valid user message under the tag,
    // the line feed kept in its one text line.
    const auto questions = Received(*m_frame, "UserDialog", "message");
    ASSERT_FALSE(questions.empty());
    const std::wstring& question = questions.back();
    EXPECT_EQ(m_frame->Recorder().Find({"UserDialog", {}, {}})->tag, "KPX1");
    EXPECT_EQ(m_frame->Recorder().Count({"Warning", {}, {}}), 0u);  // asked under its own tag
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
    m_frame->DialogRules().SetAnswer("no");
    m_frame->Answers().Withhold("IFrameDialog");
    LONG answer = 6;
    EXPECT_FALSE(m_lang.AskUser(2, 4, &answer, L"Download?", L"Download"));
    EXPECT_EQ(answer, 6);
    m_frame->Answers().Withhold("IFrameDialog", false);
    m_frame->Answers().Fail("UserDialog", E_FAIL);
    EXPECT_FALSE(m_lang.AskUser(2, 4, &answer, L"Download?", L"Download"));
    EXPECT_EQ(answer, 6);
    m_frame->Answers().Fail("UserDialog", S_OK);
    m_frame->Answers().Fail("GetXmlSchemaPath", E_FAIL);
    EXPECT_FALSE(m_lang.AskUser(2, 4, &answer, L"Download?", L"Download"));
    EXPECT_FALSE(m_lang.AskUser(2, 4, nullptr, L"Download?", L"Download"));
    EXPECT_EQ(answer, 6);
}
