// The station's identification and maintenance data: a table of 18 rows
// (the central module, its second entry, slots 1 to 16) with order number,
// serial number, hardware and software revision. Once the DTM has read the
// station, one tick fills the whole table; the page keeps a copy that the
// user may export as a CSV file while the frame allows private dialogs.
#pragma once

#include <QString>

#include <array>
#include <optional>

#include "dlgs/CPQPageBase.h"
#include "platform/fdt/IBRENK_GetIMData.h"

namespace zv7::ui {
class CListView;
class CStatusBar;
}  // namespace zv7::ui

// The table's copy for the export and the file it writes: UTF-16 little
// endian with its byte-order mark, a header line and one line per row, each
// ended by CR LF. A field holding a comma, a quote, CR or LF is written in
// double quotes with its quotes doubled, so every line keeps its columns.
class CCSV_Creator {
public:
    static constexpr int Rows = 18;
    static constexpr int Values = 4;

    explicit CCSV_Creator(IDialogTextSource* texts);
    virtual ~CCSV_Creator();

    bool Clear();
    bool SetRow(ULONG row, const QString& order, const QString& serial, const QString& hardware,
                const QString& software);
    const QString& Value(int row, int value) const { return m_table[static_cast<std::size_t>(row)][static_cast<std::size_t>(value)]; }

    // Asks for the file and writes it: nullopt when the user cancelled,
    // else whether the whole file was written.
    std::optional<bool> Export();
    // The file's bytes.
    QByteArray Format();
    bool Write(const QString& path);

    static QString Field(const QString& text);

private:
    QString Text(LONG id);

    std::array<std::array<QString, Values>, Rows> m_table;
    IDialogTextSource* m_texts;
};

class CKPXIMDlg : public CPQPageBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 124;
    static constexpr int TableId = 251;
    static constexpr LONG StepDone = 1;
    static constexpr LONG StepReading = 2;

    CKPXIMDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);
    ~CKPXIMDlg() override;

    bool Activate() override;
    bool Deactivate() override;
    void Refresh() override { }

    LONG CyclicRead(LONG functionId);
    void StartRead();
    // The export when the frame allows private dialogs; a file that cannot
    // be written is reported.
    void ExportCsv();
    void Resize(int width, int height);

    zv7::ui::CListView* Table() const;
    CCSV_Creator& Csv() { return m_csv; }
    bool ExportAllowed() const { return m_exportAllowed; }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override;

private:
    bool SetUpTable();
    bool InsertRows();
    HRESULT Ask();
    void FreeRecord();

    LONG m_row = 0;
    bool m_attached = false;
    CCSV_Creator m_csv;
    CComPtr<IBRENK_GetIMData> m_im;
    LONG m_error = 0;
    T_IF_IM_INFORMATION m_record{};
    BYTE m_first = 1;
    bool m_exportAllowed = false;
};
