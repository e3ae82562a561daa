/*
 * Fills an 18-row table with identification data from the DTM and keeps a text copy that can be
 * saved as a CSV file. Activate sets up the table once and calls StartRead, which makes a first
 * request and leaves the page in StepReading. The CyclicRead ticks then ask again, and the tick
 * that finds the records valid walks all rows in one loop, writing each into the table and into
 * m_csv. In StepDone a changed device status starts the same round again. All requests share
 * m_record, whose strings belong to the page and are freed before each new request.
 */
#include "dlgs/kpx/CKPXIMDlg.h"

#include <QHeaderView>

#include <functional>
#include <string_view>

#include "common/fdthelperclass/CGUILangResources.h"
#include "dlgs/DialogLibraryStrings.h"
#include "platform/ui/BstrText.h"
#include "platform/ui/CListView.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/FileDialog.h"
#include "platform/win/Files.h"

using namespace zv7::ui;

namespace {

constexpr int TitleId = 265;
constexpr DialogItem Items[] = {
    {TitleId, ControlKind::Static, 3, 18, 200, 12, Style::Title, nullptr},
    {CKPXIMDlg::TableId, ControlKind::ListView, 3, 46, 325, 170, Style::Border, nullptr},
};
constexpr DialogTemplate Dialog{CKPXIMDlg::DialogId, 330, 240, Items};

constexpr LONG TitleText = 30061;
constexpr LONG FirstHeaderText = 30062;
constexpr int Columns = 5;
constexpr int LabelColumnWidth = 70;
constexpr int TableTop = 60;
// Labels of the first two rows and the file's header texts.
constexpr LONG CentralModuleText = 22096;
constexpr LONG SecondEntryText = 22095;
constexpr LONG HeaderTexts[] = {22097, 22098, 22099, 22100, 22101};

const QString LineEnd = QStringLiteral("\r\n");

// The table and the file both take their row labels from here, each passing its own text lookup,
// so the two agree. Rows 0 and 1 use resource texts and the others show the slot number: row 2
// gives "1", row 17 gives "16".
QString RowLabel(int row, const std::function<QString(LONG)>& text)
{
    if (row == 0)
        return text(CentralModuleText);
    if (row == 1)
        return text(SecondEntryText);
    return QString::number(row - 1);
}

}  // namespace

CCSV_Creator::CCSV_Creator(IDialogTextSource* texts) : m_texts(texts) { }

CCSV_Creator::~CCSV_Creator() = default;

// Blanks the values but keeps all 18 rows, so an export after a failed read still writes each
// label, followed by four empty fields.
bool CCSV_Creator::Clear()
{
    for (auto& row : m_table)
        row.fill(QString());
    return true;
}

bool CCSV_Creator::SetRow(ULONG row, const QString& order, const QString& serial, const QString& hardware,
                          const QString& software)
{
    if (row >= Rows)
        return false;
    m_table[row] = {order, serial, hardware, software};
    return true;
}

QString CCSV_Creator::Text(LONG id)
{
    CComBSTR text;
    if (m_texts)
        m_texts->GetText(id, text);
    return ToQString(text);
}

QString CCSV_Creator::Field(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    // Inner quotes are doubled before the outer pair is added, otherwise the enclosing quotes
    // would be doubled too. The text 4"x,y becomes "4""x,y".
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray CCSV_Creator::Format()
{
    QStringList header;
    for (LONG id : HeaderTexts)
        header << Field(Text(id));
    QString text = header.join(QLatin1Char(',')) + LineEnd;
    for (int row = 0; row < Rows; ++row) {
        QStringList line{Field(RowLabel(row, [this](LONG id) { return Text(id); }))};
        for (const QString& value : m_table[static_cast<std::size_t>(row)])
            line << Field(value);
        text += line.join(QLatin1Char(',')) + LineEnd;
    }
    QByteArray bytes("\xFF\xFE", 2);
    // The low byte goes first to match the mark FF FE: 'A' (0x0041) is written as 41 00. A
    // character beyond 16 bits already sits in the string as two units and is written as that
    // pair.
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        bytes.append(static_cast<char>(unit & 0xFF));
        bytes.append(static_cast<char>(unit >> 8));
    }
    return bytes;
}

bool CCSV_Creator::Write(const QString& path)
{
    const QByteArray bytes = Format();
    // The length is passed explicitly because UTF-16 text is full of zero bytes, at which a plain
    // C string would end.
    return zv7::win::WriteWholeFile(path.toStdString(), std::string_view(bytes.constData(), bytes.size()));
}

std::optional<bool> CCSV_Creator::Export()
{
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.title = QStringLiteral("I&M >> *.csv");
    request.filter = QStringLiteral("csv Files (*.csv)|*.csv|");
    request.extension = QStringLiteral("csv");
    const std::optional<QString> path = AskFileDialog(request);
    // A cancelled dialog and an empty path both count as no export, so ExportCsv stays silent;
    // only a false from Write brings up its message.
    if (!path || path->isEmpty())
        return std::nullopt;
    return Write(*path);
}

// m_csv keeps a pointer to m_link for its texts. The base class owns m_link and is built before
// and destroyed after m_csv, so the pointer stays valid.
CKPXIMDlg::CKPXIMDlg(CGUILangResources* lang, CStatusBar* statusBar)
    : CPQPageBase(lang, statusBar, {}), m_csv(&m_link)
{
    m_state = StepReading;
}

CKPXIMDlg::~CKPXIMDlg()
{
    FreeRecord();
}

const DialogTemplate& CKPXIMDlg::Template() const
{
    return Dialog;
}

void CKPXIMDlg::OnCreated()
{
    // The table fills the page below its title.
    Resize(Window()->width(), Window()->height());
}

CListView* CKPXIMDlg::Table() const
{
    return DialogControlAs<CListView>(Window(), TableId);
}

bool CKPXIMDlg::Activate()
{
    try {
        CComPtr<IDtm> dtm = GetDtm();
        if (!AttachAndLock(dtm))
            return false;
        // On later activations the table and m_im are already there, so only a new reading round
        // is started.
        if (m_attached) {
            m_state = StepReading;
            StartRead();
            return true;
        }
        m_attached = true;
        m_link.SetItemTextById(TitleId, TitleText);
        if (!SetUpTable())
            return false;
        if (!dtm || dtm->QueryInterface(IID_IBRENK_GetIMData, reinterpret_cast<void**>(&m_im)) != S_OK || !m_im)
            return false;
        StartRead();
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXIMDlg::Deactivate()
{
    return m_link.Release();
}

bool CKPXIMDlg::SetUpTable()
{
    CListView* table = Table();
    if (!table)
        return false;
    table->SetGridLines(true);
    table->horizontalHeader()->setSectionsMovable(true);
    QPalette palette = table->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    table->setPalette(palette);
    // The value columns share what the label column leaves. A table 670 pixels wide gives (670 -
    // 70) / 4 - 1 = 149 each, so all five columns take 666 and stay within the width.
    const int width = (table->width() - LabelColumnWidth) / 4 - 1;
    for (int column = 0; column < Columns; ++column) {
        const QString header = m_link.GetText(FirstHeaderText + column, QString());
        if (table->InsertColumn(column, header, column == 0 ? LabelColumnWidth : width, Qt::AlignHCenter) != column)
            return false;
    }
    return InsertRows();
}

// Leaves the table with its labels and no values. CyclicRead also calls it after a DTM error, to
// remove the values of an earlier read. A row must land on the index asked for, because values are
// later placed by row number.
bool CKPXIMDlg::InsertRows()
{
    CListView* table = Table();
    if (!table)
        return false;
    table->DeleteAllItems();
    for (int row = 0; row < CCSV_Creator::Rows; ++row) {
        if (table->InsertItem(row, RowLabel(row, [this](LONG id) { return m_link.GetText(id, QString()); })) != row)
            return false;
        table->item(row, 0)->setTextAlignment(Qt::AlignCenter);
    }
    return true;
}

// May run on an empty record, since SysFreeString accepts null. Resetting the record afterwards
// keeps the next call from freeing the same strings twice.
void CKPXIMDlg::FreeRecord()
{
    SysFreeString(m_record.orderID);
    SysFreeString(m_record.serial);
    SysFreeString(m_record.hwrevision);
    SysFreeString(m_record.swrevision);
    m_record = T_IF_IM_INFORMATION{};
}

// Requests the row in m_row. The strings of the previous row are freed first, as the call puts new
// pointers over them. The export permission follows the latest successful answer; a failed call
// leaves it as it was.
HRESULT CKPXIMDlg::Ask()
{
    FreeRecord();
    if (!m_im)
        return E_FAIL;
    VARIANT_BOOL privateEnabled = VARIANT_FALSE;
    const HRESULT hr = m_im->getIMData(m_first, m_row, &m_error, &m_record, &privateEnabled);
    if (hr == S_OK)
        m_exportAllowed = privateEnabled == VARIANT_TRUE;
    return hr;
}

void CKPXIMDlg::StartRead()
{
    try {
        m_csv.Clear();
        m_row = 0;
        m_first = 1;
        // This call only has the DTM read the station when it holds no data.
        if (Ask() == S_OK)
            m_first = 0;
        else if (LangResources())
            LangResources()->ShowMessageById(IDS_UNKNOWN_ERROR);
        // The answer is dropped even if it is already valid, because CyclicRead begins again at
        // row 0 and fills the table itself.
        FreeRecord();
        // This state is set after a failed request too, so the following ticks go on trying.
        m_state = StepReading;
    } catch (...) {
    }
}

LONG CKPXIMDlg::CyclicRead(LONG functionId)
{
    try {
        switch (m_state) {
        case StepDone: {
            const LONG result = m_link.UpdateStatusBar(functionId);
            // A new device state has the table read again.
            if (m_link.StatusChanged()) {
                // Clearing the flag keeps the same change from starting yet another round once
                // StepDone is reached again.
                m_link.ResetStatusChanged();
                StartRead();
            }
            return result;
        }
        case StepReading: break;
        default: return CYCLIC_NOTHING_NEW;
        }
        // Each tick walks from row 0 again, so a walk that stopped at a row without valid data
        // leaves no position to resume; rows filled before are simply written once more.
        m_row = 0;
        m_first = 1;
        if (!m_im)
            return CYCLIC_NOTHING_NEW;
        CListView* table = Table();
        while (true) {
            if (Ask() != S_OK)
                return CYCLIC_NOTHING_NEW;
            // An error reported by the DTM ends the round, and StepDone keeps the ticks from
            // repeating the request. A failed call above leaves the state alone instead, so the
            // next tick tries again.
            if (m_error != E_ZV7_OK) {
                InsertRows();
                m_csv.Clear();
                m_state = StepDone;
                if (m_error == E_ZV7_UNKNOWN && LangResources())
                    LangResources()->ShowMessageById(IDS_UNKNOWN_ERROR);
                return CYCLIC_NEW_DATA_2;
            }
            // The DTM is still reading the station.
            if (m_record.dataValid != 1)
                return CYCLIC_NOTHING_NEW;
            m_first = 0;
            const QString values[] = {ToQString(m_record.orderID), ToQString(m_record.serial),
                                      ToQString(m_record.hwrevision), ToQString(m_record.swrevision)};
            // Column 0 holds the label, so value 0 goes to column 1 and value 3 to column 4.
            // Without a table the loop is skipped, but the export copy is still filled.
            for (int value = 0; value < CCSV_Creator::Values && table; ++value)
                table->SetItemText(m_row, value + 1, values[value]);
            m_csv.SetRow(static_cast<ULONG>(m_row), values[0], values[1], values[2], values[3]);
            if (++m_row >= CCSV_Creator::Rows) {
                FreeRecord();
                m_state = StepDone;
                return CYCLIC_NEW_DATA_2;
            }
        }
    } catch (...) {
        return CYCLIC_NOTHING_NEW;
    }
}

void CKPXIMDlg::ExportCsv()
{
    try {
        if (!m_exportAllowed)
            return;
        const std::optional<bool> written = m_csv.Export();
        if (written && !*written && LangResources())
            LangResources()->ShowMessageById(IDS_UNKNOWN_ERROR);
    } catch (...) {
    }
}

void CKPXIMDlg::Resize(int width, int height)
{
    // The table starts at pixel 60, below the title: a page 300 pixels high leaves it 240.
    if (CListView* table = Table())
        table->setGeometry(0, TableTop, width, height - TableTop);
}
