// The printers a page may offer and print on. Besides the system's printers
// (listed only in a run with windows) there is always the printer "PDF",
// which writes the document to "<PDF folder>/<document name>.pdf"; a run
// without windows and the tests see only "PDF". Printing is at 600 dpi.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class QPainter;
class QPrinter;

namespace zv7::ui {

class CPrinterCatalogue {
public:
    static constexpr char PdfPrinter[] = "PDF";
    static constexpr int Resolution = 600;

    // Reported after each document a job finished: printer and, for "PDF",
    // the file written (else empty).
    using Recorder = std::function<void(const QString& printer, const QString& file)>;

    // The folder the "PDF" printer writes to; the working folder until set.
    static void SetPdfFolder(const QString& folder);
    static QString PdfFolder();
    static void SetRecorder(Recorder recorder);
    static void Record(const QString& printer, const QString& file);

    static QStringList PrinterNames();
    // The system's default printer in a run with windows, else "PDF".
    static QString DefaultPrinterName();
    static bool IsKnownPrinter(const QString& name);
    // The file the "PDF" printer writes for a document. The name is made a
    // plain file name: path separators, characters no file name may hold and
    // leading dots become '_', so a document name can never reach outside the
    // folder.
    static QString PdfFileOf(const QString& documentName);
    // A printer at 600 dpi for the document; null for an unknown printer.
    static std::unique_ptr<QPrinter> CreatePrinter(const QString& name, const QString& documentName);
};

// One document on one printer: Begin, draw with Painter, NewPage between
// pages, End. Abandoned without End, nothing is reported.
class CPrintJob {
public:
    CPrintJob();
    ~CPrintJob();
    CPrintJob(const CPrintJob&) = delete;
    CPrintJob& operator=(const CPrintJob&) = delete;

    bool Begin(const QString& printer, const QString& documentName);
    QPainter* Painter();
    QPrinter* Printer();
    bool NewPage();
    bool End();

private:
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    QString m_printerName;
    // A PDF is printed into a folder of the process's own and handed to the
    // file writer at End: the document's file is written as every file is.
    QString m_pdfTarget;
    std::wstring m_pdfScratch;
};

}  // namespace zv7::ui
