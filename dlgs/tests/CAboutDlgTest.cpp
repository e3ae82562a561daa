// The about and terminal pages in the test control, against the scripted
// DTM, the frame's recorder and a recording shell: titles per control, the
// record read again after a change of the connection state, links that go
// only to web and mail addresses, the terminal caption and diagram.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QLabel>
#include <QTest>

#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dlgs/CAboutDlg.h"
#include "dlgs/CConnectionDlg.h"
#include "dlgs/tests/support/CTestFrameCtrl.h"
#include "dlgs/tests/support/ComApartment.h"
#include "frame/core/CFrameCore.h"
#include "frame/core/FrameDocuments.h"
#include "platform/ui/CPicture.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Shell.h"

using namespace dlgstest;

namespace {

// Any well-formed id serves here: the tests open one page at a time and compare nothing with this
// value.
constexpr wchar_t InvokeId[] = L"7A0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D";
constexpr LONG IoModuleAbout = 2000;
// Both ids are used twice, by Host to register a page and by Open to build the function call that
// asks for it. A page registered under one id is reached only by a call carrying the same one.
constexpr LONG IoModuleTerminals = 2006;

// Takes the place of the platform's shell during a test, so a clicked link leaves an entry in
// urls, in click order. Help requests are dropped.
class RecordingShell : public zv7::ui::IShellHandler {
public:
    void OpenUrl(const QString& url) override { urls.push_back(url); }
    void ShowHelp(const QString&, quint32) override { }
    std::vector<QString> urls;
};

// One control hosts both pages. A test scripts the fake DTM first, then calls Open with one of the
// two ids, and then drives the page by Tick or through Hosted. m_apartment is declared first, so
// among the members it is built first and destroyed last, after the COM pointers below it have
// released their objects.
class SharedPages : public ::testing::Test {
protected:
    ComApartment m_apartment;
    void SetUp() override
    {
        // The former handler is kept for TearDown. m_shell is a member of the fixture and ends
        // with it, so the handler must be put back before the next test runs.
        m_previousShell = zv7::ui::SetShellHandler(&m_shell);
        m_core->SetSchemaFolder(fdttest::SchemaFolder().wstring());
        m_dtm = new FakeBrenkDtm;
        // The node has to exist before the next line can ask for its container by the same name. A
        // failed ASSERT in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_core->AddFakeNode(L"KPX1", static_cast<IDtm*>(m_dtm.p)));
        m_dtm->container = m_core->Container(L"KPX1");
        // Texts by id, as the page asks for them. The %s of 30080 takes the module kind, which
        // gives "Klemmenplan KPX-Modul" or "Klemmenplan GRT-Modul"; 30312 is the message the tests
        // of failed reads look for in the recorder.
        m_dtm->texts = {
            {30111, L"Über das Kopfmodul"},   {30112, L"Über das E/A-Modul"},  {30113, L"Produkt"}, {30118, L"Support"},
            {30080, L"Klemmenplan %s-Modul"}, {30312, L"Lesen fehlgeschlagen"}};
        m_control = new CTestFrameCtrl;
        m_control->log = m_dtm;
        // A page is registered as a pair of functions: one makes it, the other does its timer
        // step. The cast in the second holds only because the first, under the same id, makes that
        // very type; change both together.
        m_control->Host(IoModuleAbout, {[](CGUILangResources* lang, zv7::ui::CStatusBar* bar) {
                                            return std::make_unique<CAboutDlg>(lang, bar, CAboutDlg::IoModuleTitle);
                                        },
                                        [](CPQDialogBase& page, LONG id, BYTE* modified) {
                                            return static_cast<CAboutDlg&>(page).CyclicRead(id, modified);
                                        }});
        m_control->Host(IoModuleTerminals, {[](CGUILangResources* lang, zv7::ui::CStatusBar* bar) {
                                                return std::make_unique<CConnectionDlg>(lang, bar);
                                            },
                                            [](CPQDialogBase& page, LONG id, BYTE* modified) {
                                                return static_cast<CConnectionDlg&>(page).CyclicRead(id, modified);
                                            }});
        QWidget* top = nullptr;
        ASSERT_EQ(m_control->CreateControlWindow(nullptr, &top), S_OK);
    }
    void TearDown() override
    {
        VARIANT_BOOL released = VARIANT_FALSE;
        m_control->PrepareToRelease(&released);
        // A widget given to deleteLater goes only when its event is delivered, and no event loop
        // runs between the tests. Delivering the events here lets such widgets end while the DTM,
        // the core and the recording shell still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        zv7::ui::SetShellHandler(m_previousShell);
    }
    // Tells whether the page was opened. Init is expected to return S_OK also for a page that
    // stays closed; the refusal shows only in the result flag, which starts as VARIANT_FALSE.
    bool Open(LONG functionId)
    {
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(m_control->Init(CComBSTR(InvokeId), CComBSTR(zv7::frame::BuildFunctionCall(functionId).c_str()),
                                  m_dtm, &result),
                  S_OK);
        return result == VARIANT_TRUE;
    }
    QString Text(int id) const
    {
        auto* label = zv7::ui::DialogControlAs<QLabel>(m_control->Hosted()->Window(), id);
        // A missing label gives a text no page shows, so a wrong id ends in a failed comparison
        // and not in a null access.
        return label ? label->text() : QStringLiteral("<missing>");
    }
    // Counts the getAboutInfo calls in the DTM's log, so a test can tell a fresh read from values
    // that merely stayed on the page.
    std::size_t AboutReads() const { return m_dtm->LogOf("getAboutInfo").size(); }
    void Click(int id)
    {
        QWidget* link = zv7::ui::DialogControl(m_control->Hosted()->Window(), id);
        // In a helper, ASSERT leaves only the helper: the test goes on after a missing link,
        // already marked as failed.
        ASSERT_NE(link, nullptr);
        // The point is in the link's own coordinates, near its top left corner. Without one the
        // click would go to the middle of the widget, which a short text need not reach.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
    }

    RecordingShell m_shell;
    zv7::ui::IShellHandler* m_previousShell = nullptr;
    std::shared_ptr<zv7::frame::CFrameCore> m_core = zv7::frame::CFrameCore::Create();
    CComPtr<FakeBrenkDtm> m_dtm;
    CComPtr<CTestFrameCtrl> m_control;
};

}  // namespace

TEST_F(SharedPages, IoModuleAboutPageKeepsItsOwnTitleAndRereadsAfterAChange)
{
    m_dtm->aboutFlag1 = 1;
    m_dtm->statuses = {T_IF_STATUS{0, 0, 1, 0, 0}};
    ASSERT_TRUE(Open(IoModuleAbout));
    // Opening the page alone reads nothing; the record comes with the first timer step.
    EXPECT_EQ(AboutReads(), 0u);
    m_control->Tick();
    EXPECT_EQ(AboutReads(), 1u);
    // This is text 30112, chosen by the IoModuleTitle the page was made with. The head module's
    // text 30111 must not appear, although aboutFlag1 is set.
    EXPECT_EQ(Text(CAboutDlg::TitleId), "Über das E/A-Modul");
    EXPECT_EQ(Text(202), "Produkt");
    EXPECT_EQ(Text(203), "ZV7 KPX DTM");
    EXPECT_EQ(Text(214), "https://example.com/zv7");

    m_control->Tick();
    EXPECT_EQ(AboutReads(), 1u);
    // The connection state changes: the tick that sees it asks for the
    // record again on the next.
    m_dtm->statuses = {T_IF_STATUS{0, 0, 1, 2, 0}};
    // The record changes together with the state, so the second read shows on the page as well as
    // in the log.
    m_dtm->about[0] = L"ZV7 GRT DTM";
    m_control->Tick();
    m_control->Tick();
    EXPECT_EQ(AboutReads(), 2u);
    EXPECT_EQ(Text(203), "ZV7 GRT DTM");
    // The state is now the same as on the tick before, so one change costs one more read and no
    // further ones.
    m_control->Tick();
    EXPECT_EQ(AboutReads(), 2u);

    // A failed read keeps the values shown and tells the user.
    m_dtm->aboutResult = E_FAIL;
    // Refresh reads at once, without waiting for a tick, so the failure can be checked directly
    // after it.
    static_cast<CAboutDlg*>(m_control->Hosted())->Refresh();
    EXPECT_EQ(Text(203), "ZV7 GRT DTM");
    EXPECT_EQ(m_core->Recorder().Count({"IFrameEvents.OnErrorMessage", "KPX1", {{"text", "Lesen fehlgeschlagen"}}}),
              1u);
}

TEST_F(SharedPages, LinksOpenOnlyWebAndMailAddresses)
{
    m_dtm->about[6] = L"file:///bin/sh";
    ASSERT_TRUE(Open(IoModuleAbout));
    m_control->Tick();
    Click(CAboutDlg::MailLinkId);
    Click(213);
    Click(214);
    // Three clicks leave two entries: the link that holds the file address never reaches the
    // shell.
    EXPECT_EQ(m_shell.urls, (std::vector<QString>{"mailto:support@example.com", "https://example.com/zv7"}));
}

TEST_F(SharedPages, TerminalPageWithoutItsDiagramStillShows)
{
    // VARIANT_FALSE makes the caption name the GRT module; VARIANT_TRUE, in the next test, the KPX
    // module.
    m_dtm->connectionCentral = VARIANT_FALSE;
    m_dtm->connectionPicture = L"/nowhere/ConnZV7-XX.emf";
    ASSERT_TRUE(Open(IoModuleTerminals));
    EXPECT_EQ(Text(CConnectionDlg::CaptionId), "Klemmenplan GRT-Modul");
    auto* picture =
        zv7::ui::DialogControlAs<zv7::ui::CPicture>(m_control->Hosted()->Window(), CConnectionDlg::PictureId);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->File().isEmpty());
    // An opened page has taken one lock on the DTM. A page that is refused because the DTM does
    // not answer leaves the count at 0.
    EXPECT_EQ(m_dtm->locks, 1);
    // The timer step answers what the status bar's read gave: shown, or failed.
    auto* page = static_cast<CConnectionDlg*>(m_control->Hosted());
    BYTE modified = 0;
    EXPECT_EQ(page->CyclicRead(IoModuleTerminals, &modified), 0);
    m_dtm->statusResult = E_FAIL;
    EXPECT_EQ(page->CyclicRead(IoModuleTerminals, &modified), 3);
}

TEST_F(SharedPages, TerminalPageDrawsTheModulesDiagram)
{
    const std::wstring folder = QStringLiteral(ZV7_SOURCE_ROOT "/hwdb/catalogue/pictures/").toStdWString();
    m_dtm->connectionCentral = VARIANT_TRUE;
    m_dtm->connectionPicture = folder + L"ConnZV7-KPX-DP.emf";
    ASSERT_TRUE(Open(IoModuleTerminals));
    EXPECT_EQ(Text(CConnectionDlg::CaptionId), "Klemmenplan KPX-Modul");
    auto* picture =
        zv7::ui::DialogControlAs<zv7::ui::CPicture>(m_control->Hosted()->Window(), CConnectionDlg::PictureId);
    // The DTM names an .emf file, and the page loads the .svg of the same name from the same
    // folder.
    EXPECT_EQ(picture->File().toStdWString(), folder + L"ConnZV7-KPX-DP.svg");
    static_cast<CConnectionDlg*>(m_control->Hosted())->Resize(600, 400);
    // The sunken border lies whole within the page, 10 pixels from its
    // right and 15 from its bottom edge.
    EXPECT_EQ(picture->frameStyle(), QFrame::Panel | QFrame::Sunken);
    // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge: 600 -
    // 10 = 590. The bottom goes the same way, 400 - 15 = 385.
    EXPECT_EQ(picture->geometry().right() + 1, 590);
    EXPECT_EQ(picture->geometry().bottom() + 1, 385);
}

TEST_F(SharedPages, TerminalPageWithoutTheDtmsAnswerStaysClosed)
{
    m_dtm->connectionResult = E_FAIL;
    EXPECT_FALSE(Open(IoModuleTerminals));
    EXPECT_EQ(m_dtm->locks, 0);
    EXPECT_EQ(m_core->Recorder().Count({"IFrameEvents.OnErrorMessage", "KPX1", {{"text", "Lesen fehlgeschlagen"}}}),
              1u);
}

// Every module type of the bundled catalogue has its terminal diagram, a
// drawing the terminal page can show.
TEST(TerminalDiagrams, EveryCatalogueTypeHasOne)
{
    QFile modules(QStringLiteral(ZV7_SOURCE_ROOT "/hwdb/catalogue/Modul.xml"));
    ASSERT_TRUE(modules.open(QIODevice::ReadOnly));
    const QString table = QString::fromUtf8(modules.readAll());
    // The table is searched as plain text, so this depends on the element being written without
    // attributes or blanks in its tags.
    static const QRegularExpression typeNumber(QStringLiteral("<TypNr>([^<]*)</TypNr>"));
    int types = 0;
    for (auto match = typeNumber.globalMatch(table); match.hasNext(); ++types) {
        // A slash in a type number would be taken for a folder in the path. A type A/B therefore
        // has its drawing in ConnA-B.svg.
        const QString type = match.next().captured(1).replace(QLatin1Char('/'), QLatin1Char('-'));
        QSvgRenderer drawing(QStringLiteral(ZV7_SOURCE_ROOT "/hwdb/catalogue/pictures/Conn%1.svg").arg(type));
        // A missing file and one that is no readable SVG both make the renderer invalid; the type
        // is printed to tell which drawing is concerned.
        EXPECT_TRUE(drawing.isValid()) << type.toStdString();
    }
    // Without this a table in which the pattern finds nothing would pass with no drawing checked.
    EXPECT_GT(types, 0);
}
