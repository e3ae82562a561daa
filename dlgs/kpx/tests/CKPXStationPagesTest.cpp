// The station pages of the central module's control: the overview, the HART
// live list, the identification data with their CSV file, and the module
// labels with their sheet layout and print job.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include "dlgs/kpx/tests/support/KPXControlFixture.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CPicture.h"
#include "platform/ui/CPrinterCatalogue.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/FileDialog.h"

using namespace kpxtest;
using zv7::ui::CListView;
using zv7::ui::CPicture;
using zv7::ui::CPrinterCatalogue;
using zv7::ui::DialogControl;
using zv7::ui::DialogControlAs;

namespace {

// Grid row r stands for slot r + 1, so slot 3 is found in row 2 and slot 16 in row 15.
constexpr int Slots = 16;
// Column 0 of the grid holds the slot number, so channel c is found in column c + 1. The case
// table of the live list test must have one entry for each of these channels.
constexpr int Channels = 8;

// Gives all channels of one slot the same state. The cast lets a case pass a plain number as the
// state. A slot that gets no such record counts as not having answered.
T_IF_HLL_DATA LiveListRecord(LONG state, BYTE present)
{
    T_IF_HLL_DATA record{};
    record.valid = 1;
    for (auto& channel : record.channel)
        channel = T_IF_CHANNEL_DATA{static_cast<E_ZV7_HART_STATE>(state), present};
    return record;
}

// A tool's output, empty when it cannot run.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is false both when the program cannot be started and when it runs longer
    // than 30 seconds, and both give an empty text. The exit code is not looked at.
    if (!process.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Reads the count from the "Pages:" line of pdfinfo: the first six characters are cut off and the
// rest trimmed, so "Pages:   2" gives 2. Without such a line the result is -1, which matches no
// expected count.
int PdfPages(const QString& file)
{
    const QString info = RunTool(QStringLiteral("pdfinfo"), {file});
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Adds scripted file dialog answers and a PDF folder of its own to the control fixture. Some tests
// call TearDown and SetUp again to get a fresh control for each pass, so the two must stay
// repeatable in that order.
class KPXStation : public KPXControl {
protected:
    void SetUp() override
    {
        KPXControl::SetUp();
        // The provider that was installed before is kept, because TearDown has to put it back.
        m_previousAnswers = zv7::ui::SetFileDialogProvider(&m_answers);
        CPrinterCatalogue::SetPdfFolder(m_folder.path());
    }
    void TearDown() override
    {
        // The control goes first, while the scripted answers and the PDF folder it may still use
        // are in place.
        KPXControl::TearDown();
        CPrinterCatalogue::SetPdfFolder({});
        // The queue is a member of this fixture, so a provider left installed would point to a
        // destroyed object once the test ends.
        zv7::ui::SetFileDialogProvider(m_previousAnswers);
    }
    // Asks the catalogue at each call, so the path follows the PDF folder that was set last.
    QString PdfFile() const { return CPrinterCatalogue::PdfFileOf(QString::fromLatin1(CModulLabelPrintDlg::DocumentName)); }
    // The central module and I/O modules in slots 1 to count - 1.
    void Labels(int count)
    {
        // The list is rebuilt from nothing, so the count given is the count the page shows.
        m_dtm->labels.clear();
        for (int slot = 0; slot < count; ++slot) {
            FakeBrenkDtm::Label label;
            label.slot = slot;
            // Each header holds its slot number, as in "Module3 header", so the printed text can
            // be traced back to a slot.
            label.header = slot == 0 ? L"KPX1 IP 127.0.0.1" : L"Module" + std::to_wstring(slot) + L" header";
            label.metafile = L"/nowhere/ZV7-AI8-H.emf";
            // Channel texts shorter than the header, so that the text of a
            // page reads across the header lines.
            if (slot > 0)
                label.lines = {L"A", L"B"};
            m_dtm->labels.push_back(label);
        }
    }
    CModulLabelPrintDlg& LabelPage() { return m_control->LabelPage(); }

    // Lives as long as the fixture object and is removed with it. Files written in one pass are
    // therefore still there after a TearDown and SetUp inside the same test.
    QTemporaryDir m_folder;
    // A test pushes a path before it triggers the command that asks for a file. An answer nobody
    // asked for stays pending.
    zv7::ui::CQueuedFileAnswers m_answers;
    zv7::ui::IFileDialogProvider* m_previousAnswers = nullptr;
};

}  // namespace

// The picture of slot n has the control id 300 + n, while slotState counts from 0: slotState[15]
// belongs to slot 16 and picture 316. The test then drives the offline line through both of its
// causes, the flag and a lost link.
TEST_F(KPXStation, TheOverviewDrawsEachSlotByItsStateAndOpensASlotsInterface)
{
    m_dtm->texts[CDiagnoseDlg::TextOffline] = L"Station is offline";
    m_dtm->stationState.slotState[15] = 2;
    m_dtm->stationState.changeIdFlag = 1;
    ASSERT_EQ(Open(1009), VARIANT_TRUE);
    Tick();
    QWidget* page = m_control->OverviewPage().Window();
    auto* last = DialogControlAs<CPicture>(page, 316);
    auto* fifth = DialogControlAs<CPicture>(page, 305);
    auto* line = DialogControlAs<QLabel>(page, CDiagnoseDlg::OfflineLineId);
    ASSERT_TRUE(last && fifth && line);
    // State 2 gives picture 277 and a hand cursor. Slot 5, whose state is left as it was, shows
    // 279 and the plain arrow.
    EXPECT_EQ(last->ResourceId(), 277);
    EXPECT_EQ(last->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(fifth->ResourceId(), 279);
    EXPECT_EQ(fifth->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "Station is offline");

    // The flag is taken back first, so that the line can come back below for no reason but the
    // status.
    m_dtm->stationState.changeIdFlag = 0;
    Tick(2);
    EXPECT_FALSE(line->isVisible());
    // A station whose link is lost shows as offline, without the flag.
    m_dtm->statuses = {T_IF_STATUS{0, 0, 0, CDiagnoseDlg::ConnectionLost, 2}};
    Tick(2);
    EXPECT_TRUE(line->isVisible());
    // A status without ConnectionLost hides the line again.
    m_dtm->statuses = {T_IF_STATUS{0, 0, 0, 0, 1}};
    Tick(2);
    EXPECT_FALSE(line->isVisible());
    // An empty slot is asked all the same: the DTM decides.
    QTest::mouseClick(fifth, Qt::LeftButton);
    // Compared with the whole log of this call: one click gives exactly one request, with the slot
    // number and not the index.
    EXPECT_EQ(m_dtm->LogOf("openSlotFunction"), std::vector<std::string>{"openSlotFunction 5"});
}

// The picture depends on the state and, for some states, on the present flag too: with the scan
// deactivated a present device still shows ImageOk, an absent one ImageScanOff.
TEST_F(KPXStation, TheLiveListShowsEachChannelsHartStateInOneTick)
{
    // State, present flag and the picture of the cell.
    const struct {
        LONG state;
        BYTE present;
        int image;
    } cases[] = {
        {E_ZV7_HLL_OK, 1, CHARTLiveListDlg::ImageOk},
        {E_ZV7_HLL_OK, 0, CHARTLiveListDlg::ImageNoResponse},
        {E_ZV7_HLL_RESET_IN_PROGRESS, 0, CHARTLiveListDlg::ImageReset},
        {E_ZV7_HLL_SCAN_DEACTIVATED, 1, CHARTLiveListDlg::ImageOk},
        {E_ZV7_HLL_SCAN_DEACTIVATED, 0, CHARTLiveListDlg::ImageScanOff},
        {E_ZV7_HLL_NO_HART_SUPPORT, 1, CHARTLiveListDlg::ImageNoHart},
        {E_ZV7_HLL_INVALID_CHANNELNUMBER, 1, CHARTLiveListDlg::ImageNone},
        {7, 0, CHARTLiveListDlg::ImageNone},
    };
    // All sixteen slots get an answer, since a slot without one would end the tick's reading
    // there. Their common state differs from most of the cases, which makes a row mix-up visible.
    for (int slot = 1; slot <= Slots; ++slot)
        m_dtm->liveList[slot] = LiveListRecord(E_ZV7_HLL_NO_HART_SUPPORT, 0);
    // Only slot 3 carries the cases, one per channel.
    for (int channel = 0; channel < Channels; ++channel)
        m_dtm->liveList[3].channel[channel] =
            T_IF_CHANNEL_DATA{static_cast<E_ZV7_HART_STATE>(cases[channel].state), cases[channel].present};
    ASSERT_EQ(Open(1004), VARIANT_TRUE);
    Tick();
    CListView* grid = m_control->LiveListPage().Grid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), Slots);
    for (int channel = 0; channel < Channels; ++channel) {
        EXPECT_EQ(grid->ItemImage(2, channel + 1), cases[channel].image) << "channel " << channel;
        // Row 0 is checked along with row 2 to show that the mixed states of slot 3 stay in their
        // own row.
        EXPECT_EQ(grid->ItemImage(0, channel + 1), CHARTLiveListDlg::ImageNoHart);
    }
    EXPECT_EQ(grid->ItemImage(15, 0), 15) << "the row's slot number";
    const auto calls = m_dtm->LogOf("getHLLData");
    // Seventeen calls for sixteen slots: the round takes one call more than there are slots. It
    // opens with a leading 1 for slot 1 and ends with a leading 0 for slot 16.
    ASSERT_EQ(calls.size(), 17u);
    EXPECT_EQ(calls.front(), "getHLLData 1 1");
    EXPECT_EQ(calls.back(), "getHLLData 0 16");
}

TEST_F(KPXStation, ASlotWithoutAnswerIsAskedAgainAndAnErrorBlanksTheGrid)
{
    // Slots 1 to 4 answer and slot 5 does not, so the first tick gets as far as slot 5 and stops.
    for (int slot = 1; slot <= 4; ++slot)
        m_dtm->liveList[slot] = LiveListRecord(E_ZV7_HLL_OK, 1);
    ASSERT_EQ(Open(1004), VARIANT_TRUE);
    Tick();
    EXPECT_EQ(m_dtm->LogOf("getHLLData").back(), "getHLLData 0 5");
    // With the log emptied, the next comparison sees the calls of one tick alone.
    m_dtm->ClearLog();
    Tick();
    // The round is resumed at the slot that owes its answer: slots 1 to 4 are not read again.
    EXPECT_EQ(m_dtm->LogOf("getHLLData"), std::vector<std::string>{"getHLLData 0 5"});
    CListView* grid = m_control->LiveListPage().Grid();
    // Row 3 is slot 4, the last that answered. Its picture stays while the page waits for slot 5.
    EXPECT_EQ(grid->ItemImage(3, 1), CHARTLiveListDlg::ImageOk);

    m_dtm->liveListError = E_ZV7_NOT_ONLINE;
    Tick();
    // The cells that showed ImageOk a moment ago are overwritten as well. Column 0 is left out
    // because it holds the slot numbers.
    for (int row = 0; row < Slots; ++row)
        for (int column = 1; column <= Channels; ++column)
            ASSERT_EQ(grid->ItemImage(row, column), CHARTLiveListDlg::ImageNoHart) << row << "," << column;
    m_dtm->ClearLog();
    Tick();
    // The error is still set, so the new round ends with its first call. The leading 1 and slot 1
    // show that it does not go on at slot 5.
    EXPECT_EQ(m_dtm->LogOf("getHLLData"), std::vector<std::string>{"getHLLData 1 1"}) << "a new round";
}

// Entry r of the DTM fills table row r, with its four texts from column 1 on. Column 0 holds the
// row's label, which runs behind the row: row 2 is labelled 1.
TEST_F(KPXStation, TheIdentificationTableIsFilledInOneTickAndExportedAsCsv)
{
    for (int row = 0; row < CCSV_Creator::Rows; ++row)
        m_dtm->imEntries.push_back({L"ZV7-AI8-H", L"S" + std::to_wstring(row), L"1", L"2"});
    m_dtm->imEntries[4][1] = L"A,1";
    ASSERT_EQ(Open(1005), VARIANT_TRUE);
    CKPXIMDlg& page = m_control->IMPage();
    // A single cyclic read is enough to deliver the whole table and report new data.
    EXPECT_EQ(page.CyclicRead(1005), CYCLIC_NEW_DATA_2);
    CListView* table = page.Table();
    ASSERT_EQ(table->rowCount(), CCSV_Creator::Rows);
    EXPECT_EQ(table->ItemText(2, 0), "1");
    EXPECT_EQ(table->ItemText(17, 2), "S17");

    const QString file = m_folder.filePath(QStringLiteral("im.csv"));
    // The answer has to be queued before the button is pressed, as the export asks for the file
    // name during the command.
    m_answers.Push(file);
    m_control->OnCommand(CKPXFrameCtrl::IconButton);
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // FF FE is the byte order mark of little-endian UTF-16. It is checked as raw bytes before the
    // rest is decoded.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    // The two bytes of the mark are skipped, and the remaining size is halved because fromUtf16
    // counts 16-bit units.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // One heading line, the rows, and the empty piece that split leaves behind the last CR LF.
    ASSERT_EQ(lines.size(), 1 + CCSV_Creator::Rows + 1) << "every line ends with CR LF";
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("1,ZV7-AI8-H,S2,"))) << lines[3].toStdString();
    EXPECT_EQ(lines[5], QStringLiteral("3,ZV7-AI8-H,\"A,1\",1,2"));

    // Without private dialogs the export does nothing.
    m_dtm->imPrivateEnabled = VARIANT_FALSE;
    page.StartRead();
    const QString second = m_folder.filePath(QStringLiteral("second.csv"));
    m_answers.Push(second);
    m_control->OnCommand(CKPXFrameCtrl::IconButton);
    EXPECT_FALSE(QFile::exists(second));
    // The missing file alone could also mean a failed write. The answer still waiting in the queue
    // shows that no file name was asked for.
    EXPECT_EQ(m_answers.Pending(), 1u);
}

TEST_F(KPXStation, AnIdentificationErrorEmptiesTheTableAndAFailedWriteIsReported)
{
    for (int row = 0; row < CCSV_Creator::Rows; ++row)
        m_dtm->imEntries.push_back({L"ZV7-DO8", L"S", L"1", L"2"});
    ASSERT_EQ(Open(1005), VARIANT_TRUE);
    CKPXIMDlg& page = m_control->IMPage();
    ASSERT_EQ(page.CyclicRead(1005), CYCLIC_NEW_DATA_2);
    // A file in a folder that does not exist cannot be written.
    m_answers.Push(m_folder.filePath(QStringLiteral("missing/im.csv")));
    m_control->OnCommand(CKPXFrameCtrl::IconButton);
    EXPECT_EQ(Messages("Unknown Error"), 1u);

    // The error is set before OK is pressed, so the read that follows runs into it.
    m_dtm->imError = E_ZV7_UNKNOWN;
    m_control->OnCommand(CKPXFrameCtrl::OkButton);
    // The emptied table is reported as new data too.
    EXPECT_EQ(page.CyclicRead(1005), CYCLIC_NEW_DATA_2);
    // The count covers the whole test: one message from the failed write and one from the failed
    // read.
    EXPECT_EQ(Messages("Unknown Error"), 2u);
    // The rows remain and their cells lose the text, so the table keeps its size.
    EXPECT_EQ(page.Table()->rowCount(), CCSV_Creator::Rows);
    EXPECT_EQ(page.Table()->ItemText(4, 1), "");
    // The CSV data is emptied together with the view. Its column 0 matches column 1 of the table,
    // which has the label in front.
    EXPECT_EQ(page.Csv().Value(4, 0), "");
    // A failed read ends in the same state as a finished one.
    EXPECT_EQ(page.m_state, CKPXIMDlg::StepDone);
}

// Works on static functions and needs no control. Layout units are 600 to the inch at scale 1: a
// left margin of 15 mm is 15 * 600 / 25.4 = 354 units, a top margin of 10 mm is 236, fractions
// dropped.
TEST(KPXLabelLayout, LabelCellsAndTextPositionsFollowScaleAndMargins)
{
    // Scale, label number and the expected cell (left, top, right, bottom),
    // with a top margin of 10 mm and a left margin of 15 mm.
    const struct {
        float scale;
        int label;
        LONG left, top, right, bottom;
    } cells[] = {
        {1.0F, 0, 354, 236, 2234, 2416},
        {1.0F, 4, 2234, 2416, 4114, 4596},
        {0.5F, 0, 177, 118, 1117, 1208},
        {2.0F, 0, 708, 472, 4468, 4832},
    };
    // A cell is 1880 by 2180 units and the sheet is filled column by column, three to a column.
    // Label 4 is thus the middle of the right column: left 354 + 1880 = 2234, top 236 + 2180 =
    // 2416. The scale applies to the margins as well.
    for (const auto& c : cells) {
        const T_LABEL_PRINT_AREA area = CModulLabelPrintDlg::LabelRectOf(c.label, c.scale, c.scale, 15, 10);
        EXPECT_EQ((std::array{area.left, area.top, area.right, area.bottom}),
                  (std::array{c.left, c.top, c.right, c.bottom}))
            << "scale " << c.scale << " label " << c.label;
    }
    LONG x = 0;
    LONG y = 0;
    CModulLabelPrintDlg::GetHeaderPosition(CModulLabelPrintDlg::LabelRectOf(0, 1.0F, 1.0F, 15, 10), x, y);
    // The header starts 10 units right of and 1010 units below the cell's corner: 354 + 10 and 236
    // + 1010.
    EXPECT_EQ((std::pair{x, y}), (std::pair<LONG, LONG>{364, 1246}));
    EXPECT_EQ(CModulLabelPrintDlg::MarginUnits(999), 23598);

    // Channel counts 1-4, 5-8 and 9-16 take the 4-, 8- and 16-channel places.
    const struct {
        LONG count;
        LONG leftMargin;
        LONG first, step;
    } channels[] = {{3, 0, 280, 470}, {8, 0, 160, 235}, {5, 0, 160, 235}, {16, 15, 474, 116}, {9, 15, 474, 116}};
    for (const auto& c : channels) {
        for (const BYTE rotation : {0, 1}) {
            // The position function writes x and y into the same structure it reads from, so each
            // rotation starts with a new one.
            T_LABEL_PRINT_AREA area = CModulLabelPrintDlg::GetLabelRect(1.0F, 1.0F, 0, 0, c.leftMargin, 0);
            area.channelCount = c.count;
            area.rotation = rotation;
            for (LONG j = 0; j < c.count; ++j) {
                area.channelIndex = j;
                CModulLabelPrintDlg::GetChannelTextPosition(area);
                // With 3 channels the places are 280, 750 and 1220. With 16 the left margin of 354
                // is part of the first place, 354 + 120 = 474, and the last one is 474 + 15 * 116
                // = 2214, still inside the cell's right edge at 2234.
                EXPECT_EQ(area.x, c.first + j * c.step) << c.count << " channels, channel " << j;
                EXPECT_EQ(area.y, rotation == 1 ? 460 : 980);
            }
        }
    }
    EXPECT_EQ(CModulLabelPrintDlg::ChannelTextWidth(0.5F), 280);
    EXPECT_EQ(CModulLabelPrintDlg::ChannelTextWidth(1.0F), 560);
}

// Seven labels need a second sheet for the last one, six just fill the first. That pair tests both
// sides of the page break.
TEST_F(KPXStation, MarkedModulesArePrintedSixToASheetAndTheSettingsSavedAfter)
{
    for (const int marked : {7, 6}) {
        // The framework has already called SetUp once and calls TearDown at the end, so each pass
        // tears down first to keep the calls paired.
        TearDown();
        SetUp();
        Labels(marked);
        m_dtm->labelPrinter = L"pdf";
        ASSERT_EQ(Open(1008), VARIANT_TRUE);
        Tick();
        ASSERT_EQ(LabelPage().Modules().GetCount(), static_cast<ULONG>(marked));
        // Moves all modules to the print list, which marks them for printing.
        LabelPage().MoveAll(true);
        LabelPage().PrintList()->List()->SelectRow(2);
        // The click on row 2 selects a module within the print list. This shows up again as the
        // digit at index 2 of the saved settings.
        LabelPage().OnPrintListClick(2, 1);
        EXPECT_EQ(LabelPage().PrintList()->List()->ItemImage(2, 1), CListViewBase::ImageSelectedModule);
        m_control->OnCommand(CKPXFrameCtrl::OkButton);
        ASSERT_TRUE(QFile::exists(PdfFile())) << marked;
        EXPECT_EQ(PdfPages(PdfFile()), marked == 7 ? 2 : 1);
        // The -layout option keeps the text where it stands on the page, so positions in the
        // output can be compared. The final "-" sends it to standard output, where RunTool reads
        // it.
        const QString text = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), PdfFile(), QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("KPX1 IP 127.0.0.1"))) << text.toStdString();
        // The left column is filled top to bottom, then the right one; a
        // seventh label starts the second sheet.
        const auto at = [&text](int slot) {
            return text.indexOf(slot == 0 ? QStringLiteral("KPX1 IP") : QStringLiteral("Module%1 header").arg(slot));
        };
        // The check on marked leaves out slot 6 in the pass with six labels. A missing text has
        // position -1 and fails as the right-hand side of a comparison.
        for (const auto& column : {std::vector{0, 1, 2}, std::vector{3, 4, 5, 6}})
            for (std::size_t i = 0; i + 1 < column.size() && column[i + 1] < marked; ++i)
                EXPECT_LT(at(column[i]), at(column[i + 1])) << column[i];
        // Slots 0 and 3 head the two columns, so they share a line and the left one comes first.
        // This also covers a missing slot 3, which the loop has just on the left-hand side.
        EXPECT_LT(at(0), at(3)) << text.toStdString();

        Tick();
        const auto saved = m_dtm->LogOf("setLabelSettings");
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_TRUE(saved[0].starts_with("setLabelSettings PDF | ")) << saved[0];
        // The last field has 17 digits, for slots 0 to 16.
        EXPECT_TRUE(saved[0].ends_with(" | 8 0 0 00100000000000000")) << saved[0];
        // After a finished print job the page closes itself, once.
        EXPECT_EQ(Closes(), 1u);
    }
}

TEST_F(KPXStation, TheBundledLabelPicturesLeaveThePrintedHeaderClear)
{
    // Each label picture of the catalogue under a header printed in the
    // largest size: no stroke of the picture falls into a word box of the
    // header as the printed document gives it.
    const QDir pictures(QStringLiteral(ZV7_SOURCE_ROOT "/hwdb/catalogue/pictures"));
    // Names that begin with Conn are left out, as they are not label pictures.
    const QStringList labels = pictures.entryList({QStringLiteral("*.svg")}, QDir::Files)
                                   .filter(QRegularExpression(QStringLiteral("^(?!Conn)")));
    // Keeps the test from passing on an empty or wrong folder, where the loop would check nothing.
    ASSERT_GE(labels.size(), 10);
    // Groups 1 to 4 are the edges of a word box in points, group 5 is the word.
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<"));
    for (const QString& file : labels) {
        SCOPED_TRACE(file.toStdString());
        TearDown();
        SetUp();
        FakeBrenkDtm::Label label;
        label.header = L"KPX1 IP 127.0.0.1 ZV7 KPX";
        // The label names its picture as .emf, while the test draws the .svg of the same name for
        // the comparison.
        label.metafile =
            pictures.filePath(QString(file).replace(QStringLiteral(".svg"), QStringLiteral(".emf"))).toStdWString();
        m_dtm->labels = {label};
        m_dtm->labelPrinter = L"pdf";
        m_dtm->labelSize = 12;
        ASSERT_EQ(Open(1008), VARIANT_TRUE);
        Tick();
        LabelPage().MoveAll(true);
        m_control->OnCommand(CKPXFrameCtrl::OkButton);
        ASSERT_TRUE(QFile::exists(PdfFile()));

        // The picture as it fills the first cell (margins 0): one pixel a
        // layout unit, which at 600 dpi is one printer dot.
        QImage picture(1880, 2180, QImage::Format_Grayscale8);
        // A new QImage has undefined content, so it is made white before the strokes are drawn.
        picture.fill(Qt::white);
        QPainter painter(&picture);
        QSvgRenderer(pictures.filePath(file)).render(&painter, QRectF(picture.rect()));
        painter.end();

        const QString boxes =
            RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), PdfFile(), QStringLiteral("-")});
        QStringList header;
        for (auto match = word.globalMatch(boxes); match.hasNext();) {
            const auto box = match.next();
            header << box.captured(5);
            // Points to dots, the box's edge pixels left out.
            const auto dots = [&box](int n) { return qRound(box.captured(n).toDouble() * 600.0 / 72.0); };
            const QRect area = QRect(QPoint(dots(1), dots(2)), QPoint(dots(3), dots(4))).adjusted(1, 1, -1, -1);
            int marked = 0;
            // The box is clipped to the picture, as pixel() must not be asked for places outside
            // it.
            for (int y = std::max(0, area.top()); y <= std::min(area.bottom(), picture.height() - 1); ++y)
                for (int x = std::max(0, area.left()); x <= std::min(area.right(), picture.width() - 1); ++x)
                    marked += qGray(picture.pixel(x, y)) < 250 ? 1 : 0;
            EXPECT_EQ(marked, 0) << "word \"" << box.captured(5).toStdString() << "\" at " << area.x() << ","
                                 << area.y() << " " << area.width() << "x" << area.height();
        }
        // Shows that the expression found the whole header. Without any match the loop would have
        // compared nothing.
        EXPECT_EQ(header.join(QLatin1Char(' ')), "KPX1 IP 127.0.0.1 ZV7 KPX");
    }
}

// MoveAll is not called here, so the modules stay in the module list and the print list is empty.
TEST_F(KPXStation, WithoutMarkedModulesNoJobIsMadeThePageSaysSoAndReadOnlySettingsStillSave)
{
    Labels(3);
    m_dtm->labelReadOnly = 1;
    m_dtm->labelSize = 1;
    m_dtm->labelLeft = 15;
    m_dtm->labelFont = L"No Such Face";
    ASSERT_EQ(Open(1008), VARIANT_TRUE);
    Tick();
    QWidget* page = LabelPage().Window();
    for (int id : {228, 229, 230, 369, 370})
        EXPECT_FALSE(DialogControl(page, id)->isEnabled()) << id;
    // The stored size of 1 is not offered, so the page falls back to 8, and 8 is also what gets
    // saved.
    EXPECT_EQ(DialogControlAs<QComboBox>(page, CModulLabelPrintDlg::SizeComboId)->currentText(), "8");
    // A face the machine does not have gives way to the preferred one, and
    // without that to the dialogs' sans family, not to the first installed.
    const QString face = DialogControlAs<QComboBox>(page, CModulLabelPrintDlg::FontComboId)->currentText();
    EXPECT_EQ(face, QFontDatabase::hasFamily("Arial") ? QString("Arial") : zv7::ui::DialogFontFamily());
    EXPECT_EQ(LabelPage().ModuleList()->List()->rowCount(), 3);
    m_control->OnCommand(CKPXFrameCtrl::OkButton);
    EXPECT_FALSE(QFile::exists(PdfFile()));
    EXPECT_EQ(Messages("No module is marked for printing: nothing was printed."), 1u);
    Tick();
    EXPECT_EQ(m_dtm->LogOf("setLabelSettings").size(), 1u);
    // The left margin of 15 is saved as it was read, and no digit of the selection is set.
    EXPECT_TRUE(m_dtm->LogOf("setLabelSettings")[0].ends_with(" | 8 15 0 00000000000000000"));
    // The page stays for the user to mark modules.
    Tick();
    EXPECT_EQ(Closes(), 0u);
}

TEST_F(KPXStation, ALabelJobThatCannotStartSaysWhyAndKeepsThePage)
{
    // The "PDF" printer's folder is not there: its file cannot be written.
    Labels(2);
    m_dtm->labelPrinter = L"pdf";
    // Just the path is formed and the folder is not created, which is what makes the job fail.
    const QString missing = m_folder.filePath(QStringLiteral("gone"));
    CPrinterCatalogue::SetPdfFolder(missing);
    ASSERT_EQ(Open(1008), VARIANT_TRUE);
    Tick();
    LabelPage().MoveAll(true);
    m_control->OnCommand(CKPXFrameCtrl::OkButton);
    EXPECT_EQ(Messages("The file \"" + PdfFile().toStdString() + "\" cannot be written."), 1u);
    // The message with the file name takes the place of the general one and does not come on top
    // of it.
    EXPECT_EQ(Messages("Unknown Error"), 0u);
    Tick(2);
    EXPECT_EQ(Closes(), 0u);

    // With no printer chosen the page says so.
    CPrinterCatalogue::SetPdfFolder(m_folder.path());
    // Index -1 clears the selection of the combo box.
    DialogControlAs<zv7::ui::CComboBox>(LabelPage().Window(), CModulLabelPrintDlg::PrinterComboId)->SetCurSel(-1);
    m_control->OnCommand(CKPXFrameCtrl::OkButton);
    EXPECT_EQ(Messages("No printer is chosen: nothing was printed."), 1u);
    EXPECT_FALSE(QFile::exists(PdfFile()));
    Tick(2);
    EXPECT_EQ(Closes(), 0u);
}
