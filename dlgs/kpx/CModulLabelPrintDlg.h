// The module label print page: the user picks printer, font, size and the
// sheet's margins, which modules get a label and whose channel texts are
// turned; OK prints the labels, six to a sheet, and the next tick stores the
// settings in the DTM's data set. A label is the module's picture with its
// header line across and one turned text per channel.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

#include "common/helperclass/T_Pool.h"
#include "dlgs/CListModul.h"
#include "dlgs/CListModulPrint.h"
#include "dlgs/CPQDialogBase.h"
#include "dlgs/CPQDialogBasicFunctions.h"
#include "platform/fdt/T_IF_PROPERTIES.h"

class QPainter;
namespace zv7::ui {
class CComboBox;
class CEdit;
class CStatusBar;
}  // namespace zv7::ui

// Where one label and its texts go, in the printer's device units.
struct T_LABEL_PRINT_AREA {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    LONG x = 0;
    LONG y = 0;
    float horizontalScale = 1.0F;
    float verticalScale = 1.0F;
    LONG channelCount = 0;
    LONG channelIndex = 0;
    BYTE rotation = 0;
    BYTE printMark = 0;
};

struct T_ZV7_MODULLABEL_CHANNEL {
    LONG number = 0;
    QString text;
};

struct T_ZV7_MODULLABEL {
    BYTE valid = 0;
    LONG slot = 0;
    LONG channelCount = 0;
    QString header;
    QString metafile;
    std::array<T_ZV7_MODULLABEL_CHANNEL, ZV7_IF_LABEL_LINES> channels;
    T_LABEL_PRINT_AREA area;
};

class CModulLabelPrintDlg : public CPQDialogBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 139;
    static constexpr int PrinterComboId = 228;
    static constexpr int FontComboId = 229;
    static constexpr int SizeComboId = 230;
    static constexpr int TopMarginId = 369;
    static constexpr int LeftMarginId = 370;
    static constexpr int ModuleListId = 371;
    static constexpr int PrintListId = 372;
    static constexpr int AddButton = 272;
    static constexpr int RemoveButton = 273;
    static constexpr int AddAllButton = 274;
    static constexpr int RemoveAllButton = 275;
    static constexpr LONG StateLoading = 0;
    static constexpr LONG StateWatching = 1;
    static constexpr LONG StateSaving = 3;
    static constexpr char DocumentName[] = "Modullabeldruck";
    // Label cells in layout units of 1/600 inch, six to a sheet.
    static constexpr int LayoutDpi = 600;
    static constexpr int CellWidth = 1880;
    static constexpr int CellHeight = 2180;
    static constexpr int LabelsPerSheet = 6;
    // The longest channel text, in layout units.
    static constexpr int ChannelTextLimit = 560;
    // Calls of a label read that ask again at once before it gives up.
    static constexpr int MaxRetries = 64;

    CModulLabelPrintDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    bool Activate() override;
    bool Deactivate() override;
    void Refresh() override;

    LONG CyclicRead(LONG functionId);
    // Prints the marked modules; false, with the user told why, when no
    // module is marked (no sheet is used up), no printer is chosen, the
    // printer does not open or its file cannot be written. Printing not
    // allowed counts as done. The settings are saved in every case.
    bool PrintLabels();

    // The layout, as pure functions of the scales and margins.
    static LONG MarginUnits(LONG millimetres);
    static T_LABEL_PRINT_AREA GetLabelRect(float horizontalScale, float verticalScale, int column, int row,
                                           LONG leftMargin, LONG topMargin);
    static T_LABEL_PRINT_AREA LabelRectOf(int label, float horizontalScale, float verticalScale, LONG leftMargin,
                                          LONG topMargin);
    static void GetHeaderPosition(const T_LABEL_PRINT_AREA& area, LONG& x, LONG& y);
    static void GetChannelTextPosition(T_LABEL_PRINT_AREA& area);
    static LONG ChannelTextWidth(float verticalScale);

    void OnAdd();
    void OnRemove();
    void MoveAll(bool mark);
    void ToggleRotation(LONG slot);
    void OnModuleListClick();
    void OnPrintListClick(int row, int column);
    void OnPrinterChanged();

    CPQDialogBasicFunctions& Link() { return m_link; }
    // The lists exist with the page's window.
    CListModul* ModuleList() const { return m_moduleList.get(); }
    CListModulPrint* PrintList() const { return m_printList.get(); }
    T_Pool<ULONG, T_ZV7_MODULLABEL>& Modules() { return m_modules; }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override;

private:
    void SetTexts();
    bool LoadSettings();
    void SaveSettings();
    bool ReadModuleLabels();
    void AddModuleLabel(const T_IF_MODUL_LABEL& record, bool add);
    void FillModuleLists();
    void FillPrinters();
    void FillFonts();
    void FillFontSizes();
    void InitMarginEdits();
    // Selects the equal entry (case-insensitive), else the first one the
    // text begins; -1 leaves the selection.
    static int SelectItem(zv7::ui::CComboBox* combo, const QString& text, bool prefix);
    bool SetMark(LONG slot, BYTE mark);
    LONG EditNumber(int id) const;
    // Shows the library's message of the id, its "%1" filled with detail;
    // false (printing did not happen) for the caller to answer.
    bool Refuse(LONG id, const QString& detail = QString());

    void SelectLabelFont(QPainter& painter, int escapement) const;
    void PrintModuleText(QPainter& painter, const QString& text, const T_LABEL_PRINT_AREA& area) const;
    void PrintChannelText(const T_LABEL_PRINT_AREA& area, QPainter& painter, const QString& text) const;

    bool m_attached = false;
    CPQDialogBasicFunctions m_link;
    BYTE m_readOnly = 0;
    std::array<BYTE, ZV7_IF_LABEL_MODULES> m_rotation{};
    BYTE m_printingAllowed = 0;
    std::unique_ptr<CListModul> m_moduleList;
    std::unique_ptr<CListModulPrint> m_printList;
    T_Pool<ULONG, T_ZV7_MODULLABEL> m_modules;
    QString m_fallbackFont;
};
