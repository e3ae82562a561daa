// The address control with its widgets, driven as the frame and the user
// drive it: Init and PrepareToRelease against a fake I/O-module DTM, the
// scan into the list, selection, Accept, Close and the language change,
// read from the widgets.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

#include "childaddr/CWendalCtrl.h"
#include "childaddr/WendalTexts.h"
#include "childaddr/tests/support/ModuleFrame.h"
#include "childaddr/tests/support/FakeModuleDtm.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/WidgetDump.h"
#include "platform/win/DebugOutput.h"

using childaddr_test::AddChild;
using childaddr_test::FakeChild;
using childaddr_test::FakeModuleDtm;
using childaddr_test::Fixture;
using childaddr_test::FunctionCall;
using namespace wendal;

namespace {

using Progress = std::vector<std::pair<SHORT, SHORT>>;

// Runs the whole control with real widgets between a fake DTM and a fake frame. Init opens the
// page, scans the children and registers the control with the DTM; after that the tests act on the
// list, combo and buttons as a user would and read the outcome from the widgets. What leaves the
// control is checked at the other end: documents at the fake children, registrations and close
// requests at the DTM, progress and closing at the frame. The window has to be created before
// Init.
constexpr const wchar_t* kInvokeId = L"{4D1C2E36-1B8F-4D55-9E0A-7A21C4F0B311}";

// Sets up the frame, DTM and control window but leaves Init to the tests, so that each can first
// add children or make the DTM or the frame refuse something.
class WendalCtrlTest : public ::testing::Test {
protected:
    WendalCtrlTest() : m_frame(childaddr_test::MakeFrame()), m_dtm(new FakeModuleDtm), m_control(new CWendalCtrl)
    {
        m_dtm->container = childaddr_test::ModuleContainer(*m_frame);
        m_dtm->parameters = Fixture("module.xml");
        QWidget* top = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which a
        // constructor does not allow.
        EXPECT_EQ(m_control->CreateControlWindow(nullptr, &top), S_OK);
        m_window = top;
    }
    ~WendalCtrlTest() override
    {
        // The DTM keeps the control's sink while registered.
        m_dtm->sink.Release();
        m_control.Release();
    }

    // Two channels: a master-slave and an FF device below the first, a
    // device with a tag only below the second.
    void AddFixtureChildren()
    {
        m_masterSlave = AddChild(*m_frame, L"GRT1/CH0", L"DEV1", Fixture("masterslave.xml"));
        m_ff = AddChild(*m_frame, L"GRT1/CH0", L"DEV2", Fixture("ffh1.xml"));
        m_tagOnly = AddChild(*m_frame, L"GRT1/CH1", L"DEV3", Fixture("tagonly.xml"));
    }
    bool Init(long functionId = 24)
    {
        // Starts as VARIANT_TRUE, so a refusal counts only if the control writes VARIANT_FALSE.
        // The HRESULT is S_OK in both cases and cannot tell them apart.
        VARIANT_BOOL result = VARIANT_TRUE;
        CComBSTR invokeId(kInvokeId);
        CComBSTR call(FunctionCall(functionId).c_str());
        EXPECT_EQ(m_control->Init(invokeId, call, m_dtm, &result), S_OK);
        return result == VARIANT_TRUE;
    }

    template <class T>
    T* Control(int id) const
    {
        // Gives null when the widget is missing or of another class; the helpers below and the
        // tests use the result without checking it.
        return dynamic_cast<T*>(zv7::ui::FindControlWidget(m_window, QString::number(id)));
    }
    zv7::ui::CListView* List() const { return Control<zv7::ui::CListView>(IDC_CHILD_LIST); }
    zv7::ui::CComboBox* Combo() const { return Control<zv7::ui::CComboBox>(IDC_ADDRESS_COMBO); }
    QPushButton* Button(int id) const { return Control<QPushButton>(id); }
    zv7::ui::CStatusBar* StatusBar() const
    {
        return dynamic_cast<zv7::ui::CStatusBar*>(zv7::ui::FindControlWidget(m_window, "statusbar"));
    }
    QString StatusText() const { return StatusBar()->Part(1).text; }
    // The states seen in these tests are 0 for no icon, 1 for success and 2 for failure.
    int StatusIcon() const { return StatusBar()->Part(0).state; }
    QString English(UINT id) const
    {
        // Language 1 is English. An unknown id would leave the text empty.
        CComBSTR text;
        LoadWendalString(id, 1, text);
        return QString::fromStdWString(text.ToWString());
    }
    std::vector<QString> AddressColumn() const
    {
        std::vector<QString> cells;
        for (int row = 0; row < List()->ItemCount(); ++row)
            cells.push_back(List()->ItemText(row, COLUMN_BUS_ADDRESS));
        return cells;
    }
    void Choose(const QString& text)
    {
        const int index = Combo()->findText(text);
        // Ends only this helper, not the test that called it, when the entry is missing.
        ASSERT_GE(index, 0) << text.toStdString();
        Combo()->setCurrentIndex(index);
        // Qt sends activated only for a user's choice and not for setCurrentIndex, so the signal
        // is sent by hand after the index is set.
        emit Combo()->activated(index);
    }

    // The frame's progress reports after afterSeq, (percent, show).
    Progress ProgressReports(std::uint64_t afterSeq = 0) { return childaddr_test::Progress(*m_frame, afterSeq); }

    std::shared_ptr<zv7::frame::CFrameCore> m_frame;
    CComPtr<FakeModuleDtm> m_dtm;
    CComPtr<CWendalCtrl> m_control;
    QWidget* m_window = nullptr;
    // Null until AddFixtureChildren is called.
    FakeChild* m_masterSlave = nullptr;
    FakeChild* m_ff = nullptr;
    FakeChild* m_tagOnly = nullptr;
};

}  // namespace

TEST_F(WendalCtrlTest, InitRefusesMissingArgumentsAndRegistersNothing)
{
    // Only a missing result pointer is an error of the call itself. The missing arguments below
    // return S_OK and put the refusal into the result.
    EXPECT_EQ(m_control->Init(CComBSTR(kInvokeId), CComBSTR(FunctionCall(24).c_str()), m_dtm, nullptr), E_POINTER);
    CComBSTR invokeId(kInvokeId);
    CComBSTR call(FunctionCall(24).c_str());
    struct Case {
        BSTR invokeId;
        BSTR call;
        IDtm* dtm;
    } cases[] = {{nullptr, call, m_dtm}, {invokeId, nullptr, m_dtm}, {invokeId, call, nullptr}};
    for (const Case& c : cases) {
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(m_control->Init(c.invokeId, c.call, c.dtm, &result), S_OK);
        EXPECT_EQ(result, VARIANT_FALSE);
    }
    // A refused Init must leave no registration behind, as the DTM would otherwise hold a sink for
    // a page that never opened.
    EXPECT_TRUE(m_dtm->registered.empty());

    // All the arguments are there this time, yet the control refuses a DTM that does not offer the
    // GUI side.
    m_dtm->offersGui = false;
    EXPECT_FALSE(Init());
    EXPECT_TRUE(m_dtm->registered.empty());
}

TEST_F(WendalCtrlTest, AnyFunctionOpensTheEnglishPage)
{
    zv7::win::CDebugOutputCapture output;
    // Function 7 in place of the usual 24: the control opens the same page and only passes the
    // number on when it registers.
    ASSERT_TRUE(Init(7));
    EXPECT_EQ(m_dtm->registered, std::vector<std::wstring>{kInvokeId});
    EXPECT_EQ(m_dtm->registeredFunctions, std::vector<LONG>{7});
    // The cast picks the control's event interface, so the check compares that interface's pointer
    // and not the address of the object.
    EXPECT_EQ(m_dtm->sink.p, static_cast<IPQ_GUIEvent*>(m_control.p));

    // Each line is looked for on its own; neither their order nor other output in between matters.
    const auto texts = output.Texts();
    for (const wchar_t* line :
         {L"[CPQFDTDialogBase::Init] QueryInterface == S_OK", L"[CPQFDTDialogBase::Init] init() == TRUE",
          L"[CPQFDTDialogBase::Init] registerGUI", L"[CPQFDTDialogBase::Init] registerGUI OK"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), std::wstring(line)), texts.end()) << line;

    EXPECT_EQ(Control<QLabel>(IDC_ADDRESS_LABEL)->text(), "Current bus address");
    EXPECT_EQ(Button(IDC_ACCEPT)->text(), "Accept");
    EXPECT_EQ(Button(IDC_REFRESH)->text(), "Refresh");
    EXPECT_EQ(Button(IDC_CLOSE)->text(), "Close");
    ASSERT_EQ(Combo()->count(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Combo()->itemText(i), QString::number(i));
    // The combo is filled but empty to look at, because no row has been selected.
    EXPECT_EQ(Combo()->currentIndex(), -1);
    const QStringList headers = {" ", "Bus address", "Tag", "Device", "Vendor", "Revision"};
    for (int column = 0; column < headers.size(); ++column)
        EXPECT_EQ(List()->horizontalHeaderItem(column)->text(), headers[column]);
    // The natural size of dialog 103.
    EXPECT_EQ(m_window->size(), QSize(549, 394));
}

TEST_F(WendalCtrlTest, ScanFillsTheListWithIconsAndReportsProgress)
{
    AddFixtureChildren();
    ASSERT_TRUE(Init());
    ASSERT_EQ(List()->ItemCount(), 3);
    // The empty third cell belongs to the device that has only a tag.
    EXPECT_EQ(AddressColumn(), (std::vector<QString>{"3", "35", ""}));
    EXPECT_EQ(List()->ItemImage(0, COLUMN_ICON), IMAGE_WRITABLE);
    EXPECT_EQ(List()->ItemImage(2, COLUMN_ICON), IMAGE_LOCKED);
    EXPECT_EQ(List()->ItemText(2, COLUMN_TAG), "LI-301");
    EXPECT_EQ(List()->ItemText(2, COLUMN_DEVICE), "LI 400");
    EXPECT_EQ(List()->ItemText(2, COLUMN_VENDOR), "Test Vendor");
    EXPECT_EQ(List()->ItemText(2, COLUMN_VERSION), "1.2");
    // The item carries its row number as data, here 2 for the third row.
    EXPECT_EQ(List()->ItemData(2), 2);
    EXPECT_EQ(ProgressReports(), (Progress{{5, -1}, {25, -1}, {26, -1}, {27, -1}, {28, -1}, {100, -1}, {100, 0}}));
    EXPECT_EQ(StatusText(), English(TEXT_SCAN_FINISHED));
    EXPECT_EQ(StatusIcon(), 0);
    // Marked, not selected.
    EXPECT_EQ(List()->SelectionMark(), 0);
    EXPECT_EQ(List()->SelectedRow(), -1);
    for (int id : {IDC_ACCEPT, IDC_CLOSE, IDC_REFRESH})
        EXPECT_TRUE(Button(id)->isEnabled()) << id;

    List()->SelectRow(1);
    EXPECT_EQ(StatusText(), English(TEXT_ADDRESS_SETTABLE));
    EXPECT_EQ(StatusIcon(), 1);
    EXPECT_EQ(Combo()->currentIndex(), -1) << "35 lies outside 0..15";
    // Goes from a row with no matching entry to one with an entry, so the combo has to recover
    // from its empty state.
    List()->SelectRow(0);
    EXPECT_EQ(Combo()->currentText(), "3");
    EXPECT_TRUE(Combo()->isEnabled());
    List()->SelectRow(2);
    EXPECT_EQ(StatusText(), English(TEXT_ADDRESS_NOT_SETTABLE));
    EXPECT_EQ(StatusIcon(), 2);
    EXPECT_FALSE(Combo()->isEnabled());
    EXPECT_FALSE(Button(IDC_ACCEPT)->isEnabled());

    // Refresh scans again and leaves no row selected.
    const std::uint64_t beforeRefresh = m_frame->Recorder().LastSeq();
    Button(IDC_REFRESH)->click();
    EXPECT_EQ(List()->ItemCount(), 3);
    EXPECT_EQ(List()->SelectedRow(), -1);
    // Fatal when empty, since the next line takes the last report. Counting only from
    // beforeRefresh keeps the first scan's final report from passing for this one.
    ASSERT_FALSE(ProgressReports(beforeRefresh).empty());
    EXPECT_EQ(ProgressReports(beforeRefresh).back(), (std::pair<SHORT, SHORT>{100, 0}));
}

TEST_F(WendalCtrlTest, ManyChildrenNeverReportAHundredBeforeTheEnd)
{
    for (int i = 0; i < 80; ++i)
        AddChild(*m_frame, L"GRT1/CH0", L"DEV" + std::to_wstring(i), Fixture("masterslave.xml"));
    ASSERT_TRUE(Init());
    EXPECT_EQ(List()->ItemCount(), 80);
    const Progress progress = ProgressReports();
    // The index size - 2 below would wrap round with fewer than two reports. The loop adds 2 to i
    // for the same reason, in place of subtracting from an unsigned size.
    ASSERT_GE(progress.size(), 2u);
    for (std::size_t i = 0; i + 2 < progress.size(); ++i)
        EXPECT_LE(progress[i].first, 99) << i;
    // Only the last two reports carry 100: this one still shows the progress, and the one after it
    // hides it.
    EXPECT_EQ(progress[progress.size() - 2], (std::pair<SHORT, SHORT>{100, -1}));
    // With more rows than the list shows, the text columns leave room for
    // the scroll bar.
    const int shared = List()->columnWidth(COLUMN_TAG);
    // The tag column's width stands for all four text columns. The sum must be strictly smaller
    // than the list without its frame on both sides; equal widths would leave nothing for the
    // scroll bar.
    EXPECT_LT(shared * 4 + 85, List()->width() - 2 * List()->frameWidth());
}

TEST_F(WendalCtrlTest, AcceptSetsTheSelectedChildsAddress)
{
    AddFixtureChildren();
    ASSERT_TRUE(Init());

    // Right after the scan nothing is selected: the combo is cleared.
    Choose("7");
    // Without a selected row there is no child to write to, so the choice of 7 is thrown away.
    Button(IDC_ACCEPT)->click();
    EXPECT_EQ(Combo()->currentIndex(), -1);
    EXPECT_TRUE(m_masterSlave->setDocuments.empty());

    List()->SelectRow(0);
    Choose("7");
    Button(IDC_ACCEPT)->click();
    ASSERT_EQ(m_masterSlave->setDocuments.size(), 1u);
    // This reference holds only until the child records another document, which may move the
    // strings in the vector; the refused attempt below does that.
    const std::wstring& written = m_masterSlave->setDocuments[0];
    EXPECT_NE(written.find(L"busAddress=\"7\""), std::wstring::npos);
    EXPECT_NE(written.find(L"busMasterConfigurationPart=\"0A1B2C\""), std::wstring::npos);
    EXPECT_EQ(StatusText(), English(TEXT_ADDRESS_SET));
    EXPECT_EQ(StatusIcon(), 1);
    EXPECT_EQ(AddressColumn(), (std::vector<QString>{"7", "35", ""}));
    // The FF child must see nothing of a change made to its neighbour.
    EXPECT_TRUE(m_ff->setDocuments.empty());

    // A child that answers S_OK but does not take the document.
    m_masterSlave->setResult = VARIANT_FALSE;
    // 9 is in the range and in the combo, so only the child's answer can make this attempt fail.
    Choose("9");
    Button(IDC_ACCEPT)->click();
    EXPECT_EQ(StatusText(), English(TEXT_ADDRESS_NOT_SET));
    EXPECT_EQ(StatusIcon(), 2);
    EXPECT_EQ(AddressColumn(), (std::vector<QString>{"7", "35", ""}));
    EXPECT_EQ(Combo()->currentText(), "7") << "the combo goes back to the address it showed";

    // The FF child: only its node address changes.
    List()->SelectRow(1);
    Choose("12");
    Button(IDC_ACCEPT)->click();
    // Fatal on a mismatch because the next line reads the first document.
    ASSERT_EQ(m_ff->setDocuments.size(), 1u);
    EXPECT_NE(m_ff->setDocuments[0].find(L"thisNode=\"12\""), std::wstring::npos);
    EXPECT_EQ(AddressColumn(), (std::vector<QString>{"7", "12", ""}));

    // The dump shows what the frame's --dump writes.
    const QJsonObject dump = zv7::ui::DumpWidgets(m_window);
    // Without this flag the test would pass even if the dump held no list, as the checks sit
    // inside the loop.
    bool sawList = false;
    for (const QJsonValue& widget : dump["widgets"].toArray()) {
        if (widget["id"].toString() != "201")
            continue;
        sawList = true;
        // Indexed by row and then column: row 0, column 1 is the first child's bus address, and
        // row 2, column 0 the icon of the device with a tag only.
        EXPECT_EQ(widget["rows"][0][1]["text"].toString(), "7");
        EXPECT_EQ(widget["rows"][2][0]["image"].toInt(), IMAGE_LOCKED);
    }
    EXPECT_TRUE(sawList);
}

TEST_F(WendalCtrlTest, WithoutFrameEventsTheScanWaitsWithCloseAndRefresh)
{
    AddFixtureChildren();
    m_frame->Answers().Withhold("IFrameEvents");
    // Init still succeeds: the page is open and only its scan cannot start, so the user keeps the
    // buttons to close or to try again.
    ASSERT_TRUE(Init());
    EXPECT_EQ(List()->ItemCount(), 0);
    EXPECT_EQ(StatusText(), English(TEXT_SCANNING));
    EXPECT_EQ(StatusIcon(), 0);
    EXPECT_TRUE(Button(IDC_CLOSE)->isEnabled());
    EXPECT_TRUE(Button(IDC_REFRESH)->isEnabled());
    // Accept and the combo belong to the address group, which stays disabled until a scan has run
    // to its end.
    EXPECT_FALSE(Button(IDC_ACCEPT)->isEnabled());
    EXPECT_FALSE(Combo()->isEnabled());
}

TEST_F(WendalCtrlTest, OpenFailsWithoutAddressRangeOrSchemas)
{
    // The page cannot fill its combo without the address range, so a DTM that fails to give one
    // makes Init refuse.
    m_dtm->rangeStatus = E_FAIL;
    EXPECT_FALSE(Init());
    EXPECT_TRUE(m_dtm->registered.empty());

    fdttest::SchemaFolderCopy folder;
    folder.Remove("DTMParameterSchema.xml");
    // A DTM, frame and control of their own, because the fixture's DTM would already fail on the
    // range and hide the effect of the missing schema.
    CComPtr<FakeModuleDtm> dtm(new FakeModuleDtm);
    const auto frame = childaddr_test::MakeFrame(folder.Text().ToWString());
    dtm->container = childaddr_test::ModuleContainer(*frame);
    CComPtr<CWendalCtrl> control(new CWendalCtrl);
    QWidget* top = nullptr;
    ASSERT_EQ(control->CreateControlWindow(nullptr, &top), S_OK);
    // A control makes its window once; a second request is refused, and the Init below works with
    // the first window.
    EXPECT_EQ(control->CreateControlWindow(nullptr, &top), E_UNEXPECTED);
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(control->Init(CComBSTR(kInvokeId), CComBSTR(FunctionCall(24).c_str()), dtm, &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_TRUE(dtm->registered.empty());
}

TEST_F(WendalCtrlTest, WithoutFFSchemaTheControlStillWorks)
{
    fdttest::SchemaFolderCopy folder;
    folder.Remove("FdtFFH1ManagementSchema.xml");
    // Changed before Init, since the schemas are loaded when the page opens. Unlike the parameter
    // schema, this one may be missing: the master-slave child is still read.
    m_frame->SetSchemaFolder(folder.Text().ToWString());
    AddChild(*m_frame, L"GRT1/CH0", L"DEV1", Fixture("masterslave.xml"));
    ASSERT_TRUE(Init());
    EXPECT_EQ(AddressColumn(), std::vector<QString>{"3"});
}

TEST_F(WendalCtrlTest, CloseAsksTheDtmAndReleaseTellsTheFrame)
{
    ASSERT_TRUE(Init());
    Button(IDC_CLOSE)->click();
    // The button only asks. The DTM decides, and the control stays registered until
    // PrepareToRelease.
    EXPECT_EQ(m_dtm->closeRequests, std::vector<std::wstring>{kInvokeId});

    EXPECT_EQ(m_control->PrepareToRelease(nullptr), E_POINTER);
    // When the DTM refuses to let the control go, the call still returns S_OK, the result turns
    // false and the frame is not told that the GUI closed.
    m_dtm->unregisterStatus = E_FAIL;
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(m_control->PrepareToRelease(&result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_TRUE(childaddr_test::Received(*m_frame, "OnGUIClosed", "invokeId").empty());

    m_dtm->unregisterStatus = S_OK;
    // A failed release can be repeated, so the control must not have forgotten its registration
    // the first time.
    EXPECT_EQ(m_control->PrepareToRelease(&result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    // The id appears twice, once for the failed attempt and once for the successful one, whereas
    // the frame hears of the closing once.
    EXPECT_EQ(m_dtm->unregistered, (std::vector<std::wstring>{kInvokeId, kInvokeId}));
    EXPECT_EQ(childaddr_test::Received(*m_frame, "OnGUIClosed", "invokeId"), std::vector<std::wstring>{kInvokeId});
}

TEST_F(WendalCtrlTest, LanguageChangeShowsTheNewTextsAndEmptiesTheStatus)
{
    AddFixtureChildren();
    ASSERT_TRUE(Init());
    // Selecting a writable row first gives the status a text and the success icon, so the checks
    // below can tell what the language change clears and what it keeps.
    List()->SelectRow(0);
    // OnLanguageChanged carries no language, so the new one has to be in place at the DTM before
    // the call.
    m_dtm->language = 0;
    EXPECT_EQ(m_control->OnLanguageChanged(), S_OK);
    EXPECT_EQ(Control<QLabel>(IDC_ADDRESS_LABEL)->text(), "Aktuelle Busadresse");
    EXPECT_EQ(Button(IDC_ACCEPT)->text(), QString::fromWCharArray(L"\u00dcbernehmen"));
    EXPECT_EQ(Button(IDC_REFRESH)->text(), "Aktualisieren");
    EXPECT_EQ(Button(IDC_CLOSE)->text(), QString::fromWCharArray(L"Schlie\u00dfen"));
    EXPECT_EQ(List()->horizontalHeaderItem(COLUMN_BUS_ADDRESS)->text(), "Busadresse");
    EXPECT_EQ(StatusText(), "");
    EXPECT_EQ(StatusIcon(), 1) << "the icon stays";
    EXPECT_EQ(List()->ItemText(0, COLUMN_TAG), "PT-101") << "rows keep their content";
}
