/*
 * Offers printers by name and runs one document at a time on one of them. CPrintJob gets its
 * printer from CPrinterCatalogue::CreatePrinter; a PDF is first printed into a temporary folder,
 * and End copies it to its target and then reports it through Record. The PDF folder and the
 * recorder are shared by the whole process and guarded by one lock.
 */
#include "platform/ui/CPrinterCatalogue.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/win/Files.h"
#include "platform/win/Path.h"
#include "platform/win/TempFolder.h"

namespace zv7::ui {

namespace {

std::mutex g_lock;
QString g_pdfFolder;
CPrinterCatalogue::Recorder g_recorder;

// Only a run with windows on a real display offers the system's printers.
bool ListsSystemPrinters()
{
    // Without an application object, or with a plain QCoreApplication, the cast gives null and the
    // system is not asked for printers.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return false;
    }
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

void CPrinterCatalogue::SetPdfFolder(const QString& folder)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_pdfFolder = folder;
}

QString CPrinterCatalogue::PdfFolder()
{
    std::lock_guard<std::mutex> lock(g_lock);
    // The working folder is looked up at each call, so it is followed until a folder is set;
    // setting an empty one returns to it.
    return g_pdfFolder.isEmpty() ? QDir::currentPath() : g_pdfFolder;
}

void CPrinterCatalogue::SetRecorder(Recorder recorder)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_recorder = std::move(recorder);
}

void CPrinterCatalogue::Record(const QString& printer, const QString& file)
{
    // The recorder is copied under the lock and called outside it: g_lock is not recursive, so a
    // recorder calling SetRecorder or PdfFolder would otherwise block itself.
    Recorder recorder;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        recorder = g_recorder;
    }
    if (recorder) {
        recorder(printer, file);
    }
}

QStringList CPrinterCatalogue::PrinterNames()
{
    QStringList names;
    if (ListsSystemPrinters()) {
        names = QPrinterInfo::availablePrinterNames();
        // A system printer of the same name is dropped, so the name appears once and means the
        // file printer.
        names.removeAll(QString::fromLatin1(PdfPrinter));
    }
    names << QString::fromLatin1(PdfPrinter);
    return names;
}

QString CPrinterCatalogue::DefaultPrinterName()
{
    if (ListsSystemPrinters()) {
        const QString system = QPrinterInfo::defaultPrinterName();
        if (!system.isEmpty()) {
            return system;
        }
    }
    return QString::fromLatin1(PdfPrinter);
}

bool CPrinterCatalogue::IsKnownPrinter(const QString& name)
{
    return PrinterNames().contains(name);
}

QString CPrinterCatalogue::PdfFileOf(const QString& documentName)
{
    QString name = documentName.trimmed();
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) {
            c = QChar(u'_');
        }
    }
    // Runs after the replacement above: "../a:b" becomes ".._a_b" and then "___a_b". Different
    // names can meet in one file, as "a/b" and "a:b" both give "a_b.pdf".
    for (qsizetype i = 0; i < name.size() && name[i] == QChar(u'.'); ++i) {
        name[i] = QChar(u'_');
    }
    if (name.isEmpty()) {
        name = QStringLiteral("document");
    }
    return QDir(PdfFolder()).filePath(name + QStringLiteral(".pdf"));
}

std::unique_ptr<QPrinter> CPrinterCatalogue::CreatePrinter(const QString& name, const QString& documentName)
{
    if (!IsKnownPrinter(name)) {
        return nullptr;
    }
    std::unique_ptr<QPrinter> printer;
    if (name == QLatin1String(PdfPrinter)) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(PdfFileOf(documentName));
    } else {
        printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(name), QPrinter::HighResolution);
    }
    // HighResolution lets Qt choose the resolution, so the fixed one must be set after
    // construction.
    printer->setResolution(Resolution);
    printer->setDocName(documentName);
    // Puts the painter's origin at the corner of the paper, not of the printable area.
    printer->setFullPage(true);
    return printer;
}

CPrintJob::CPrintJob() = default;

CPrintJob::~CPrintJob()
{
    // The painter ends first, so the printed file is finished before its folder goes. A PDF
    // abandoned here never reaches its target.
    if (m_painter && m_painter->isActive()) {
        m_painter->end();
    }
    if (!m_pdfScratch.empty()) {
        zv7::win::RemoveFolderTree(m_pdfScratch);
    }
}

bool CPrintJob::Begin(const QString& printer, const QString& documentName)
{
    // An existing painter marks a running job; a second Begin fails until End has released it.
    if (m_painter) {
        return false;
    }
    m_printer = CPrinterCatalogue::CreatePrinter(printer, documentName);
    if (!m_printer) {
        return false;
    }
    if (m_printer->outputFormat() == QPrinter::PdfFormat) {
        m_pdfScratch = zv7::win::CreatePrivateTempFolder(L"zv7pdf-");
        if (m_pdfScratch.empty()) {
            m_printer.reset();
            return false;
        }
        // The target is saved before the printer is redirected to the scratch file, whose name End
        // reads back from the printer.
        m_pdfTarget = m_printer->outputFileName();
        m_printer->setOutputFileName(QString::fromStdString(zv7::win::ToNativePath(m_pdfScratch + L"document.pdf")));
    }
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_printer.get())) {
        m_painter.reset();
        m_printer.reset();
        return false;
    }
    m_printerName = printer;
    return true;
}

QPainter* CPrintJob::Painter()
{
    return m_painter.get();
}

QPrinter* CPrintJob::Printer()
{
    return m_printer.get();
}

bool CPrintJob::NewPage()
{
    return m_painter && m_printer->newPage();
}

bool CPrintJob::End()
{
    if (!m_painter) {
        return false;
    }
    // Ending the painter completes the PDF, so the file may be read only after this.
    bool ended = m_painter->end();
    m_painter.reset();
    if (ended && !m_pdfScratch.empty()) {
        std::ifstream printed(m_printer->outputFileName().toStdString(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
        // A file that could not be opened has neither state, which makes End fail and leaves the
        // target unwritten.
        ended = printed.good() || printed.eof();
        ended = ended && zv7::win::WriteWholeFile(m_pdfTarget.toStdString(), bytes);
        zv7::win::RemoveFolderTree(m_pdfScratch);
        m_pdfScratch.clear();
    }
    if (ended) {
        CPrinterCatalogue::Record(m_printerName, m_pdfTarget);
    }
    return ended;
}

}  // namespace zv7::ui
