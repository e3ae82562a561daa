/*
 * Lets the user pick modules and prints a label for each: a picture, a header line and turned
 * channel texts. CyclicRead loads the settings and module records, then watches the device state,
 * and in StateSaving writes the settings back. Both lists are views of m_modules: the buttons
 * change a print mark or rotation there and rebuild the lists from it. PrintLabels gathers the
 * marked modules, works out each cell in layout units scaled to the printer, and draws through one
 * painter. It also sets StateSaving, so the saving itself falls to a later tick.
 */
#include "dlgs/kpx/CModulLabelPrintDlg.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>

#include "common/fdthelperclass/CGUILangResources.h"
#include "dlgs/DialogLibraryStrings.h"
#include "platform/ui/BstrText.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CPrinterCatalogue.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MetafilePicture.h"

using namespace zv7::ui;

namespace {

using Page = CModulLabelPrintDlg;

constexpr DialogItem Items[] = {
    {373, ControlKind::Static, 3, 10, 125, 12, Style::Title, nullptr},
    {374, ControlKind::Static, 3, 25, 65, 8, Style::Right, nullptr},
    {375, ControlKind::Static, 3, 44, 65, 8, Style::Right, nullptr},
    {376, ControlKind::Static, 3, 63, 65, 8, Style::Right, nullptr},
    {377, ControlKind::Static, 3, 82, 65, 8, Style::Right, nullptr},
    {378, ControlKind::Static, 3, 101, 65, 8, Style::Right, nullptr},
    {Page::PrinterComboId, ControlKind::ComboBox, 104, 25, 120, 100, 0, nullptr},
    {Page::FontComboId, ControlKind::ComboBox, 104, 44, 120, 200, Style::Sorted, nullptr},
    {Page::SizeComboId, ControlKind::ComboBox, 104, 63, 120, 100, 0, nullptr},
    {Page::TopMarginId, ControlKind::Edit, 104, 82, 100, 12, Style::Right | Style::Number, nullptr},
    {Page::LeftMarginId, ControlKind::Edit, 104, 101, 100, 12, Style::Right | Style::Number, nullptr},
    {381, ControlKind::Static, 209, 82, 50, 8, 0, "mm"},
    {382, ControlKind::Static, 209, 101, 50, 8, 0, "mm"},
    {379, ControlKind::Static, 7, 121, 125, 10, Style::Caption, nullptr},
    {Page::ModuleListId, ControlKind::ListView, 7, 135, 90, 100, Style::SingleSelection | Style::Border, nullptr},
    {Page::AddButton, ControlKind::PushButton, 113, 140, 30, 15, 0, ">"},
    {Page::RemoveButton, ControlKind::PushButton, 113, 161, 30, 15, 0, "<"},
    {Page::AddAllButton, ControlKind::PushButton, 113, 182, 30, 15, 0, ">>"},
    {Page::RemoveAllButton, ControlKind::PushButton, 113, 206, 30, 15, 0, "<<"},
    {Page::PrintListId, ControlKind::ListView, 159, 135, 90, 100, Style::SingleSelection | Style::Border, nullptr},
};
constexpr DialogTemplate Dialog{Page::DialogId, 330, 240, Items};

// The two unit fields share text 30096, which takes the place of the template's "mm" when SetTexts
// runs.
constexpr std::pair<int, LONG> Captions[] = {{373, 30090}, {374, 30091}, {375, 30092}, {376, 30093}, {377, 30094},
                                             {378, 30095}, {379, 30097}, {381, 30096}, {382, 30096}};
// Sizes in points; SelectLabelFont converts them to pixels at 72 points to the inch.
constexpr int FontSizes[] = {8, 9, 10, 11, 12};
// Three characters keep a typed margin at 999 mm or less.
constexpr int MarginCharacters = 3;
constexpr char PreferredFont[] = "Arial";
// The print list's column of the rotation check box.
constexpr int RotationColumn = 1;

// Layout positions of the header line and channel texts, in layout units.
constexpr int HeaderIndent = 10;
constexpr int HeaderTop = 1010;
// Upward texts start here, just above the header line at 1010, and run towards the cell's top.
// Downward texts start at 460 and run towards the header.
constexpr int ChannelTopUpwards = 980;
constexpr int ChannelTopDownwards = 460;
// first is the distance of channel 0 from the cell's left edge, step the distance from one channel
// to the next.
struct ChannelColumns {
    int first;
    int step;
};
// Modules of up to 4, 8 and 16 channels.
constexpr ChannelColumns FourChannels{280, 470};
constexpr ChannelColumns EightChannels{160, 235};
// The last channels of the three layouts end up near each other: 280 + 3 * 470 = 1690, 160 + 7 *
// 235 = 1805 and 120 + 15 * 116 = 1860.
constexpr ChannelColumns SixteenChannels{120, 116};

// The cast drops the fraction: 1011 units at a scale of 0.5 give 505, not 506.
LONG Scaled(int units, float scale)
{
    return static_cast<LONG>(static_cast<float>(units) * scale);
}

// The longest beginning of the text no wider than the limit.
QString Fitted(const QFontMetrics& metrics, const QString& text, LONG limit)
{
    // Cuts from the end, measuring again after each character. Where not even one character fits,
    // the loop ends at n = 0 and the result is empty.
    qsizetype n = text.size();
    while (n > 0 && metrics.horizontalAdvance(text.left(n)) > limit)
        --n;
    return text.left(n);
}

}  // namespace

// No window exists yet, so the link starts without an owner; OnCreated supplies it.
CModulLabelPrintDlg::CModulLabelPrintDlg(CGUILangResources* lang, CStatusBar* statusBar)
    : CPQDialogBase(lang), m_link(nullptr, lang, statusBar)
{
    m_state = StateLoading;
}

const DialogTemplate& CModulLabelPrintDlg::Template() const
{
    return Dialog;
}

void CModulLabelPrintDlg::OnCreated()
{
    m_link.SetOwner(Window());
    m_moduleList = std::make_unique<CListModul>(Window(), LangResources(), &m_link);
    m_printList = std::make_unique<CListModulPrint>(Window(), LangResources(), &m_link);
    // A button the dialog lacks is skipped. Because this is the context object, Qt drops the
    // connection when the page is destroyed, so the captured pointer is not used after that.
    const auto button = [this](int id, void (CModulLabelPrintDlg::*handler)()) {
        if (auto* widget = DialogControlAs<QPushButton>(Window(), id))
            QObject::connect(widget, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    button(AddButton, &CModulLabelPrintDlg::OnAdd);
    button(RemoveButton, &CModulLabelPrintDlg::OnRemove);
    if (auto* widget = DialogControlAs<QPushButton>(Window(), AddAllButton))
        QObject::connect(widget, &QPushButton::clicked, this, [this] { MoveAll(true); });
    if (auto* widget = DialogControlAs<QPushButton>(Window(), RemoveAllButton))
        QObject::connect(widget, &QPushButton::clicked, this, [this] { MoveAll(false); });
    if (auto* list = DialogControlAs<CListView>(Window(), ModuleListId))
        QObject::connect(list, &QTableWidget::cellClicked, this, [this](int, int) { OnModuleListClick(); });
    if (auto* list = DialogControlAs<CListView>(Window(), PrintListId))
        QObject::connect(list, &QTableWidget::cellClicked, this,
                         [this](int row, int column) { OnPrintListClick(row, column); });
    // Qt emits activated for a choice by the user, not for a selection made in code. FillPrinters
    // and LoadSettings therefore call FillFonts themselves.
    if (auto* combo = DialogControlAs<CComboBox>(Window(), PrinterComboId))
        QObject::connect(combo, &QComboBox::activated, this, [this](int) { OnPrinterChanged(); });
}

// Attaches and locks on every activation, since Deactivate releases the link, while the controls
// are set up on the first one.
bool CModulLabelPrintDlg::Activate()
{
    try {
        if (!Window() || !m_link.Attach(GetDtm()) || !m_link.LockDataSet())
            return false;
        // StateLoading is enough to renew a page that is already set up: the next tick reads
        // settings and modules again. This replaces rotations not yet saved and clears the print
        // marks.
        if (m_attached) {
            m_state = StateLoading;
            return true;
        }
        m_attached = true;
        if (!m_moduleList->Attach(ModuleListId) || !m_printList->Attach(PrintListId))
            return false;
        // The boxes are filled before the first loading tick because LoadSettings can select only
        // entries that are already there.
        FillFontSizes();
        InitMarginEdits();
        FillPrinters();
        SetTexts();
        m_state = StateLoading;
        return true;
    } catch (...) {
        return false;
    }
}

bool CModulLabelPrintDlg::Deactivate()
{
    return m_link.Release();
}

void CModulLabelPrintDlg::Refresh()
{
    try {
        SetTexts();
        if (m_moduleList)
            m_moduleList->RefreshTexts();
        if (m_printList)
            m_printList->RefreshTexts();
    } catch (...) {
    }
}

void CModulLabelPrintDlg::SetTexts()
{
    for (const auto& [id, text] : Captions)
        m_link.SetItemTextById(id, text);
}

LONG CModulLabelPrintDlg::CyclicRead(LONG functionId)
{
    try {
        switch (m_state) {
        case StateLoading: {
            // The settings must come first: AddModuleLabel takes each module's rotation from
            // m_rotation, which LoadSettings fills.
            LoadSettings();
            ReadModuleLabels();
            const LONG result = m_link.UpdateStatusBar(functionId);
            // Cleared after the load, so that only a later change of the device state starts
            // another one.
            m_link.ResetStatusChanged();
            m_state = StateWatching;
            return result;
        }
        case StateWatching: {
            const LONG result = m_link.UpdateStatusBar(functionId);
            // A new device state reloads the page on the next tick.
            if (m_link.StatusChanged()) {
                m_link.ResetStatusChanged();
                m_state = StateLoading;
            }
            return result;
        }
        case StateSaving: SaveSettings(); return CYCLIC_NEW_DATA;
        default: return CYCLIC_NOTHING_NEW;
        }
    } catch (...) {
        return CYCLIC_NOTHING_NEW;
    }
}

void CModulLabelPrintDlg::FillFontSizes()
{
    auto* combo = DialogControlAs<CComboBox>(Window(), SizeComboId);
    if (!combo)
        return;
    combo->clear();
    for (int size : FontSizes)
        combo->AddString(QString::number(size));
    combo->SetCurSel(0);
}

void CModulLabelPrintDlg::InitMarginEdits()
{
    for (int id : {TopMarginId, LeftMarginId}) {
        if (auto* edit = DialogControlAs<CEdit>(Window(), id))
            edit->SetLimit(MarginCharacters);
    }
}

void CModulLabelPrintDlg::FillPrinters()
{
    auto* combo = DialogControlAs<CComboBox>(Window(), PrinterComboId);
    if (!combo)
        return;
    combo->clear();
    for (const QString& name : CPrinterCatalogue::PrinterNames())
        combo->AddString(name);
    // With no printer the index is -1, which PrintLabels turns into an empty name and refuses.
    combo->SetCurSel(combo->count() > 0 ? 0 : -1);
    FillFonts();
}

void CModulLabelPrintDlg::FillFonts()
{
    // The fonts do not depend on the printer here: every printer offers the
    // families installed.
    auto* combo = DialogControlAs<CComboBox>(Window(), FontComboId);
    if (!combo)
        return;
    // Read before clear() so that the font chosen so far can be selected again after the refill.
    const QString kept = combo->currentText();
    combo->clear();
    // Without the preferred face the dialogs' own sans family is chosen.
    m_fallbackFont = zv7::ui::DialogFontFamily();
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        // MatchFixedString ignores case, so families whose names differ only in case are entered
        // once.
        if (combo->findText(family, Qt::MatchFixedString) < 0)
            combo->AddString(family);
    }
    // A filled box selects nothing of its own: the last choice is the first
    // family the machine named.
    if (SelectItem(combo, kept, true) < 0 && SelectItem(combo, QString::fromLatin1(PreferredFont), true) < 0 &&
        SelectItem(combo, m_fallbackFont, true) < 0 && !families.isEmpty())
        SelectItem(combo, families.first(), false);
}

void CModulLabelPrintDlg::OnPrinterChanged()
{
    try {
        FillFonts();
    } catch (...) {
    }
}

// Looks for the whole text first, ignoring case, and tries SelectString only if that fails and
// prefix is set. Returns the index selected or -1. An empty text gives -1 at once and leaves the
// selection alone, which lets callers chain their fallbacks.
int CModulLabelPrintDlg::SelectItem(CComboBox* combo, const QString& text, bool prefix)
{
    if (!combo || text.isEmpty())
        return -1;
    const int equal = combo->findText(text, Qt::MatchFixedString);
    if (equal >= 0) {
        combo->SetCurSel(equal);
        return equal;
    }
    return prefix ? combo->SelectString(text) : -1;
}

// When the settings cannot be read it returns false before touching a control or member, so the
// page keeps its previous values.
bool CModulLabelPrintDlg::LoadSettings()
{
    T_IF_LABEL_SETTINGS settings{};
    CComPtr<IBRENK_Properties> properties = m_link.Properties();
    if (!properties || properties->getLabelSettings(&settings) != S_OK)
        return false;
    // The two strings are this method's to free: they are copied into QStrings first and not used
    // after SysFreeString.
    const QString printer = ToQString(settings.printerName);
    const QString font = ToQString(settings.fontName);
    SysFreeString(settings.printerName);
    SysFreeString(settings.fontName);
    m_readOnly = settings.bReadOnly;
    const bool enabled = m_readOnly != 1;
    if (auto* combo = DialogControlAs<CComboBox>(Window(), PrinterComboId)) {
        if (SelectItem(combo, printer, true) >= 0)
            FillFonts();
        combo->setEnabled(enabled);
    }
    if (auto* combo = DialogControlAs<CComboBox>(Window(), FontComboId)) {
        // A stored font this machine lacks gives way to the preferred face, then to the family
        // FillFonts noted as fallback.
        if (SelectItem(combo, font, true) < 0 && SelectItem(combo, QString::fromLatin1(PreferredFont), true) < 0)
            SelectItem(combo, m_fallbackFont, true);
        combo->setEnabled(enabled);
    }
    if (auto* combo = DialogControlAs<CComboBox>(Window(), SizeComboId)) {
        // Sought as a whole only: a stored 14, which is not among the sizes 8 to 12, leaves the
        // selection as it was.
        SelectItem(combo, QString::number(settings.fontSize), false);
        combo->setEnabled(enabled);
    }
    const std::pair<int, LONG> margins[] = {{LeftMarginId, settings.leftMargin}, {TopMarginId, settings.topMargin}};
    for (const auto& [id, value] : margins) {
        if (auto* edit = DialogControlAs<CEdit>(Window(), id)) {
            edit->SetText(QString::number(value));
            edit->setEnabled(enabled);
        }
    }
    // Indexed by slot. The values wait here until AddModuleLabel copies each into its module.
    std::copy(std::begin(settings.rotation), std::end(settings.rotation), m_rotation.begin());
    m_printingAllowed = settings.printingAllowed;
    return true;
}

// Reads an edit field or, if the id is not one, a combo box. Empty text, text that is no number
// and a number too large for a LONG all give 0.
LONG CModulLabelPrintDlg::EditNumber(int id) const
{
    QString text;
    if (auto* edit = DialogControlAs<CEdit>(Window(), id))
        text = edit->Text();
    else if (auto* combo = DialogControlAs<CComboBox>(Window(), id))
        text = combo->currentText();
    bool ok = false;
    const LONG value = text.toLong(&ok, 10);
    return ok ? value : 0;
}

// Detach hands the two strings to the plain structure, which frees nothing itself, so they are
// released at the end whether or not the properties object was there to take them.
void CModulLabelPrintDlg::SaveSettings()
{
    T_IF_LABEL_SETTINGS settings{};
    const auto* printer = DialogControlAs<CComboBox>(Window(), PrinterComboId);
    const auto* font = DialogControlAs<CComboBox>(Window(), FontComboId);
    settings.printerName = ToBstr(printer ? printer->currentText() : QString()).Detach();
    settings.fontName = ToBstr(font ? font->currentText() : QString()).Detach();
    settings.fontSize = EditNumber(SizeComboId);
    settings.topMargin = EditNumber(TopMarginId);
    settings.leftMargin = EditNumber(LeftMarginId);
    // The structure starts zeroed, so a slot with no module in m_modules is written with rotation
    // 0. The range check keeps the index inside the rotation array.
    for (ULONG key = 0; key < m_modules.GetCount(); ++key) {
        T_ZV7_MODULLABEL module;
        if (m_modules.Get(key, &module) && module.slot >= 0 && module.slot < ZV7_IF_LABEL_MODULES)
            settings.rotation[module.slot] = module.area.rotation;
    }
    if (CComPtr<IBRENK_Properties> properties = m_link.Properties())
        properties->setLabelSettings(settings);
    SysFreeString(settings.printerName);
    SysFreeString(settings.fontName);
}

// Walks the label records until End, and only then rebuilds the lists. Any other way out returns
// false and leaves the list rows as they were.
bool CModulLabelPrintDlg::ReadModuleLabels()
{
    m_modules.RemoveAll();
    CComPtr<IBRENK_Properties> properties = m_link.Properties();
    if (!properties)
        return false;
    VARIANT_BOOL first = VARIANT_TRUE;
    int retries = 0;
    while (true) {
        T_IF_MODUL_LABEL record{};
        LONG status = 0;
        if (properties->getModulLabel(first, &record, &status) != S_OK)
            return false;
        // Only the first call starts the walk; repeated tries after an undecided answer go on from
        // there rather than from the beginning.
        first = VARIANT_FALSE;
        // Called for every status because it also frees the record's texts; only a Record is taken
        // into m_modules.
        AddModuleLabel(record, status == ReadStatus::Record);
        switch (status) {
        case ReadStatus::Record: retries = 0; break;
        case ReadStatus::End: FillModuleLists(); return true;
        case ReadStatus::Failed: return false;
        default:
            // Counts undecided answers in a row. A Record sets the count back to 0, so a long walk
            // is not ended by scattered delays.
            if (++retries >= MaxRetries)
                return false;
            break;
        }
    }
}

// The copy is shallow and shares its strings with the caller's record. They are freed here, so the
// caller must not use them afterwards.
void CModulLabelPrintDlg::AddModuleLabel(const T_IF_MODUL_LABEL& record, bool add)
{
    T_IF_MODUL_LABEL copy = record;
    // An empty slot's record is passed over; its texts are freed all the same.
    if (add && (copy.valid & 0xFF) == 1 && copy.slot >= 0 && copy.slot < ZV7_IF_LABEL_MODULES) {
        T_ZV7_MODULLABEL module;
        module.slot = copy.slot;
        // A label holds 16 channels at most.
        module.channelCount = std::clamp<LONG>(copy.lineCount, 0, ZV7_IF_LABEL_LINES);
        module.header = ToQString(copy.headerLine);
        module.metafile = ToQString(copy.metafilePath);
        for (LONG line = 0; line < module.channelCount; ++line)
            module.channels[static_cast<std::size_t>(line)] = {copy.lines[line].number, ToQString(copy.lines[line].text)};
        module.area.rotation = m_rotation[static_cast<std::size_t>(module.slot)];
        // Each read starts with nothing marked, which puts every module into the left list.
        module.area.printMark = 0;
        // Using the count as key numbers the modules 0, 1, 2 and so on after RemoveAll. The loops
        // that run key from 0 to GetCount() depend on this.
        m_modules.Add(m_modules.GetCount(), module);
    }
    SysFreeString(copy.headerLine);
    SysFreeString(copy.metafilePath);
    // Goes over the whole array, not just channelCount lines, so texts beyond the count are freed
    // too. SysFreeString accepts null for unused lines.
    for (auto& line : copy.lines)
        SysFreeString(line.text);
}

// Rebuilds both lists from the marks in m_modules. The rows carry just the slot, and the button
// handlers use it to find the module again.
void CModulLabelPrintDlg::FillModuleLists()
{
    if (!m_moduleList || !m_printList)
        return;
    m_moduleList->DeleteAllItems();
    m_printList->DeleteAllItems();
    m_moduleList->SizeColumns();
    m_printList->SizeColumns();
    for (ULONG key = 0; key < m_modules.GetCount(); ++key) {
        T_ZV7_MODULLABEL module;
        if (!m_modules.Get(key, &module))
            continue;
        if (module.area.printMark == 1)
            m_printList->AddModule(static_cast<ULONG>(module.slot), module.area.rotation == 1);
        else
            m_moduleList->AddModule(static_cast<ULONG>(module.slot));
    }
}

// Get fills a local copy, so the new mark takes effect only through Set. Returns false when no
// module has the slot, and then leaves the lists alone.
bool CModulLabelPrintDlg::SetMark(LONG slot, BYTE mark)
{
    for (ULONG key = 0; key < m_modules.GetCount(); ++key) {
        T_ZV7_MODULLABEL module;
        if (m_modules.Get(key, &module) && module.slot == slot) {
            module.area.printMark = mark;
            m_modules.Set(key, module);
            FillModuleLists();
            return true;
        }
    }
    return false;
}

void CModulLabelPrintDlg::OnAdd()
{
    try {
        if (const LONG slot = m_moduleList ? m_moduleList->GetSelectedModule() : -1; slot >= 0)
            SetMark(slot, 1);
    } catch (...) {
    }
}

void CModulLabelPrintDlg::OnRemove()
{
    try {
        if (const LONG slot = m_printList ? m_printList->GetSelectedModule() : -1; slot >= 0)
            SetMark(slot, 0);
    } catch (...) {
    }
}

// Sets all marks first and rebuilds the lists once, where calling SetMark for each module would
// rebuild them every time.
void CModulLabelPrintDlg::MoveAll(bool mark)
{
    try {
        for (ULONG key = 0; key < m_modules.GetCount(); ++key) {
            T_ZV7_MODULLABEL module;
            if (m_modules.Get(key, &module)) {
                module.area.printMark = mark ? 1 : 0;
                m_modules.Set(key, module);
            }
        }
        FillModuleLists();
    } catch (...) {
    }
}

// Any rotation other than 1 becomes 1, and 1 becomes 0. A slot of -1 changes nothing, since stored
// slots are never negative. The new value lives in m_modules until SaveSettings writes it.
void CModulLabelPrintDlg::ToggleRotation(LONG slot)
{
    for (ULONG key = 0; key < m_modules.GetCount(); ++key) {
        T_ZV7_MODULLABEL module;
        if (m_modules.Get(key, &module) && module.slot == slot) {
            module.area.rotation = module.area.rotation == 1 ? 0 : 1;
            m_modules.Set(key, module);
            FillModuleLists();
            return;
        }
    }
}

void CModulLabelPrintDlg::OnModuleListClick()
{
    try {
        if (m_moduleList)
            m_moduleList->RememberSelection();
    } catch (...) {
    }
}

void CModulLabelPrintDlg::OnPrintListClick(int row, int column)
{
    try {
        if (!m_printList)
            return;
        // Done before the toggle, which rebuilds the list and so removes the rows just clicked.
        m_printList->RememberSelection();
        if (row >= 0 && row <= ZV7_IF_LABEL_LINES && column == RotationColumn)
            ToggleRotation(m_printList->GetSelectedModule());
    } catch (...) {
    }
}

// Converts through inches: 25 mm is about 0.984 inch, times LayoutDpi, with the fraction dropped.
LONG CModulLabelPrintDlg::MarginUnits(LONG millimetres)
{
    return static_cast<LONG>(static_cast<double>(millimetres) * 0.0393700787 * LayoutDpi);
}

// Adds the margin to the cell's place in the grid in layout units and scales afterwards, so the
// margin moves the whole grid without changing the cell size.
T_LABEL_PRINT_AREA CModulLabelPrintDlg::GetLabelRect(float horizontalScale, float verticalScale, int column, int row,
                                                     LONG leftMargin, LONG topMargin)
{
    const LONG left = column * CellWidth + MarginUnits(leftMargin);
    const LONG top = row * CellHeight + MarginUnits(topMargin);
    T_LABEL_PRINT_AREA area;
    area.left = Scaled(left, horizontalScale);
    area.top = Scaled(top, verticalScale);
    // Scaled from the unscaled sum instead of adding a scaled width to area.left. The right edge
    // of column 0 and the left edge of column 1 thus come from the same number, and rounding
    // leaves no gap between them.
    area.right = Scaled(left + CellWidth, horizontalScale);
    area.bottom = Scaled(top + CellHeight, verticalScale);
    area.horizontalScale = horizontalScale;
    area.verticalScale = verticalScale;
    return area;
}

T_LABEL_PRINT_AREA CModulLabelPrintDlg::LabelRectOf(int label, float horizontalScale, float verticalScale,
                                                    LONG leftMargin, LONG topMargin)
{
    // The left column top to bottom, then the right one.
    const int position = label % LabelsPerSheet;
    // Position 2 is column 0, row 2; position 4 is column 1, row 1.
    return GetLabelRect(horizontalScale, verticalScale, position > 2 ? 1 : 0, position % 3, leftMargin, topMargin);
}

void CModulLabelPrintDlg::GetHeaderPosition(const T_LABEL_PRINT_AREA& area, LONG& x, LONG& y)
{
    x = area.left + HeaderIndent;
    y = area.top + Scaled(HeaderTop, area.verticalScale);
}

// Needs channelCount, channelIndex, rotation, the cell's corner and the scales set in area, and
// writes x and y back into it. For channel index 2 of 8, with left = 100 and a horizontal scale of
// 0.5, x is 100 + (160 + 2 * 235) * 0.5 = 415.
void CModulLabelPrintDlg::GetChannelTextPosition(T_LABEL_PRINT_AREA& area)
{
    // Counts in between take the next larger layout: five channels use the columns for eight.
    const ChannelColumns columns =
        area.channelCount <= 4 ? FourChannels : (area.channelCount <= 8 ? EightChannels : SixteenChannels);
    area.x = static_cast<LONG>(static_cast<float>(area.left) +
                               static_cast<float>(columns.first + area.channelIndex * columns.step) *
                                   area.horizontalScale);
    area.y = area.top + Scaled(area.rotation == 1 ? ChannelTopDownwards : ChannelTopUpwards, area.verticalScale);
}

// The limit is scaled vertically because a turned text runs along the cell's height.
LONG CModulLabelPrintDlg::ChannelTextWidth(float verticalScale)
{
    return Scaled(ChannelTextLimit, verticalScale);
}

void CModulLabelPrintDlg::SelectLabelFont(QPainter& painter, int escapement) const
{
    (void)escapement;  // the painter turns the text, not the font
    const auto* combo = DialogControlAs<CComboBox>(Window(), FontComboId);
    QFont font(combo ? combo->currentText() : QString());
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : LayoutDpi;
    const LONG size = EditNumber(SizeComboId);
    // Adding 36, half of 72, rounds to the nearest pixel: 8 points at 600 dpi give 4836 / 72 = 67.
    // A size of 0, which EditNumber returns for an empty box, is raised to 1 because Qt wants a
    // pixel size above zero.
    font.setPixelSize(std::max(1, static_cast<int>((static_cast<qint64>(size) * dpi + 36) / 72)));
    font.setWeight(QFont::Normal);
    painter.setFont(font);
}

void CModulLabelPrintDlg::PrintModuleText(QPainter& painter, const QString& text,
                                          const T_LABEL_PRINT_AREA& area) const
{
    SelectLabelFont(painter, 0);
    LONG x = 0;
    LONG y = 0;
    GetHeaderPosition(area, x, y);
    const QFontMetrics metrics(painter.font(), painter.device());
    // The width left is the cell's less the indent by which GetHeaderPosition moves the text.
    const QString shown = Fitted(metrics, text, area.right - area.left - HeaderIndent);
    // drawText takes the baseline, while y is the top of the line, so the ascent is added.
    painter.drawText(QPoint(x, y + metrics.ascent()), shown);
}

void CModulLabelPrintDlg::PrintChannelText(const T_LABEL_PRINT_AREA& given, QPainter& painter,
                                           const QString& text) const
{
    // A copy, because GetChannelTextPosition writes x and y into it.
    T_LABEL_PRINT_AREA area = given;
    GetChannelTextPosition(area);
    const bool downwards = area.rotation == 1;
    SelectLabelFont(painter, downwards ? 2700 : 900);
    const QFontMetrics metrics(painter.font(), painter.device());
    const QString shown = Fitted(metrics, text, ChannelTextWidth(area.verticalScale));
    // Saved and restored so that the shift and turn of one channel do not carry over to the next
    // text or label.
    painter.save();
    // The origin moves to the start point before the turn, so the text rotates about that point
    // and not about the sheet's corner.
    painter.translate(area.x, area.y);
    // Upwards the start point is the text's bottom left, downwards its top
    // left.
    painter.rotate(downwards ? 90.0 : -90.0);
    // Both offsets put the letters on the same side: whichever way the text reads, it lies to the
    // left of area.x and the columns keep their places.
    painter.drawText(QPoint(0, downwards ? metrics.ascent() : -metrics.descent()), shown);
    painter.restore();
}

// Returns true when the labels were printed or printing is not allowed, and false when the job was
// refused, failed or threw.
bool CModulLabelPrintDlg::PrintLabels()
{
    try {
        // Without permission to print, OK still saves the settings and counts as success.
        if (m_printingAllowed != 1) {
            m_state = StateSaving;
            return true;
        }
        std::vector<T_ZV7_MODULLABEL> marked;
        for (ULONG key = 0; key < m_modules.GetCount(); ++key) {
            T_ZV7_MODULLABEL module;
            if (m_modules.Get(key, &module) && module.area.printMark == 1)
                marked.push_back(module);
        }
        // What stops a job leaves the page open with the reason said; the
        // settings are saved all the same.
        m_state = StateSaving;
        if (marked.empty())
            return Refuse(IDS_NO_MODULE_MARKED);
        const auto* printer = DialogControlAs<CComboBox>(Window(), PrinterComboId);
        const QString name = printer != nullptr && printer->currentIndex() >= 0 ? printer->currentText() : QString();
        if (name.isEmpty() || !CPrinterCatalogue::IsKnownPrinter(name))
            return Refuse(IDS_NO_PRINTER);
        const QString document = QString::fromLatin1(DocumentName);
        // The "PDF" printer fails only where its file cannot be written.
        const bool toFile = name == QLatin1String(CPrinterCatalogue::PdfPrinter);
        const auto refused = [&] {
            return toFile ? Refuse(IDS_FILE_NOT_WRITTEN, CPrinterCatalogue::PdfFileOf(document))
                          : Refuse(IDS_PRINTER_NOT_OPENED, name);
        };
        CPrintJob job;
        if (!job.Begin(name, document) || !job.Painter())
            return refused();
        QPainter& painter = *job.Painter();
        // Printer dots per layout unit, taken separately for each axis because a printer's two
        // resolutions may differ.
        const float horizontal = static_cast<float>(job.Printer()->logicalDpiX()) / LayoutDpi;
        const float vertical = static_cast<float>(job.Printer()->logicalDpiY()) / LayoutDpi;
        // Margins are read from the fields, as the font is later, so values not yet saved already
        // apply to this job.
        const LONG left = EditNumber(LeftMarginId);
        const LONG top = EditNumber(TopMarginId);
        for (std::size_t label = 0; label < marked.size(); ++label) {
            // A sheet is ended only when another label follows.
            if (label > 0 && label % LabelsPerSheet == 0)
                job.NewPage();
            T_ZV7_MODULLABEL& module = marked[label];
            const T_LABEL_PRINT_AREA cell = LabelRectOf(static_cast<int>(label), horizontal, vertical, left, top);
            // The picture is drawn first so that the header and channel texts lie on top of it.
            DrawMetafile(&painter, module.metafile,
                         QRectF(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top));
            PrintModuleText(painter, module.header, cell);
            // The cell rectangle and scales are shared by all channels; the module's own data is
            // added here and the loop changes only channelIndex.
            T_LABEL_PRINT_AREA area = cell;
            area.rotation = module.area.rotation;
            area.printMark = module.area.printMark;
            area.channelCount = module.channelCount;
            for (LONG channel = 0; channel < module.channelCount; ++channel) {
                area.channelIndex = channel;
                PrintChannelText(area, painter, module.channels[static_cast<std::size_t>(channel)].text);
            }
        }
        // A job can still fail on closing, and then the user gets the same message as when it
        // cannot be opened.
        if (!job.End())
            return refused();
        return true;
    } catch (...) {
        return false;
    }
}

// Always returns false, so that PrintLabels can show the reason and leave in one statement. If the
// text cannot be loaded, no message appears.
bool CModulLabelPrintDlg::Refuse(LONG id, const QString& detail)
{
    CComBSTR text;
    if (LangResources() == nullptr || !LangResources()->LoadString(id, text))
        return false;
    QString shown = ToQString(text);
    // QString::arg warns when a text has no place marker, so the detail is inserted only where %1
    // is present.
    if (shown.contains(QStringLiteral("%1")))
        shown = shown.arg(detail);
    LangResources()->ShowMessage(ToBstr(shown));
    return false;
}
