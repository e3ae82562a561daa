// What leaves a control through the platform's seams: links and help to
// the shell handler, file dialogs to the installed answers, printing to
// the printer catalogue, metafile pictures to their SVG drawings.
// Not covered: the Qt file dialog of a run with windows (it waits for a
// user).
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <thread>
#include <vector>

#include "platform/ui/CPrinterCatalogue.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MetafilePicture.h"
#include "platform/ui/Shell.h"
#include "platform/win/DebugOutput.h"

using namespace zv7::ui;

namespace {

// Keeps each call in a vector instead of opening anything, so a test can count what got through
// and compare it with what was asked.
class RecordingShell : public IShellHandler {
public:
    void OpenUrl(const QString& url) override { urls.push_back(url); }
    void ShowHelp(const QString& path, quint32 context) override { help.emplace_back(path, context); }
    std::vector<QString> urls;
    std::vector<std::pair<QString, quint32>> help;
};

// Installs the recording handler for one scope and then puts back the one it replaced, which
// SetShellHandler returns. The destructor body runs before the member shell is destroyed, so the
// platform does not keep a pointer to a dead handler.
struct InstalledShell {
    InstalledShell() { previous = SetShellHandler(&shell); }
    ~InstalledShell() { SetShellHandler(previous); }
    RecordingShell shell;
    IShellHandler* previous;
};

// Same scope rule as InstalledShell, but the provider belongs to the caller: declare it before
// this guard, so that it is still alive when the guard takes it out. A null provider is accepted
// and leaves none installed.
struct InstalledProvider {
    explicit InstalledProvider(IFileDialogProvider* provider) { previous = SetFileDialogProvider(provider); }
    ~InstalledProvider() { SetFileDialogProvider(previous); }
    IFileDialogProvider* previous;
};

// Only the proposed name varies. The queue test reads it back as proposedName to tell which
// request a recorded answer belongs to.
FileDialogRequest SaveRequest(const char* name)
{
    return FileDialogRequest{FileDialogKind::Save, "Save", "CSV files|*.csv|", "csv", name};
}

// A provider that answers every request with one path.
class FixedProvider : public IFileDialogProvider {
public:
    std::optional<FileDialogAnswer> Answer(const FileDialogRequest&) override
    {
        // Counts the requests, so a test can prove that this provider was not reached, and not
        // only that another answer came back.
        ++asked;
        return FileDialogAnswer{true, "/from/next"};
    }
    int asked = 0;
};

}  // namespace

TEST(Shell, OnlyWebAndMailLinksReachTheHandler)
{
    // The guard must be in place before the first OpenUrl, or the links would go to whatever
    // handler was installed earlier. The log capture likewise has to exist before the refused
    // links are reported.
    InstalledShell installed;
    zv7::win::CDebugOutputCapture log;
    struct Case {
        const char* url;
        bool passed;
    };
    // The scheme is compared without regard to case, but a good scheme alone is not enough:
    // "http:" names no target and is refused. Local paths are refused with and without a scheme.
    const Case cases[] = {
        {"http://www.example.com/station", true},
        {"HTTPS://example.com", true},
        {"mailto:service@example.com", true},
        {"  https://example.com/a b  ", false},  // not a valid link
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"C:\\Windows\\notepad.exe", false},
        {"http:", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(OpenUrl(c.url), c.passed);
        // IsAllowedUrl must agree with OpenUrl but has no side effect: if it opened links too, the
        // handler would hold six entries and not three.
        EXPECT_EQ(IsAllowedUrl(c.url), c.passed);
    }
    // Three of the ten cases pass. This is an ASSERT because the next check indexes the vector.
    ASSERT_EQ(installed.shell.urls.size(), 3u);
    // Index 1 is the second accepted case. It arrives with its capitals, so the check on the
    // scheme does not rewrite the link.
    EXPECT_EQ(installed.shell.urls[1], "HTTPS://example.com");
    // A refused link leaves a trace in the debug output with its full text, which is how a dead
    // link can be explained later.
    EXPECT_NE(log.Text().find(L"file:///etc/passwd"), std::wstring::npos);

    // Help is not held to the rule for web and mail links: a plain local path passes, together
    // with its context number.
    EXPECT_TRUE(ShowHelp("/help/kpx.chm", 2001));
    ASSERT_EQ(installed.shell.help.size(), 1u);
    EXPECT_EQ(installed.shell.help[0].second, 2001u);
}

TEST(Shell, WithoutHandlerNothingOpens)
{
    zv7::win::CDebugOutputCapture log;
    // InstalledShell would install a recorder, so the null handler is set by hand and the earlier
    // one put back at the end. Even an allowed link then reports false instead of pretending that
    // it opened.
    IShellHandler* previous = SetShellHandler(nullptr);
    EXPECT_FALSE(OpenUrl("https://example.com"));
    EXPECT_FALSE(ShowHelp("/help/kpx.chm", 1));
    SetShellHandler(previous);
}

TEST(FileDialog, WithoutProviderEveryRequestIsCancelled)
{
    // With no provider and no windows nobody can answer, so the request has to end as a cancel at
    // once and not wait.
    InstalledProvider none(nullptr);
    EXPECT_FALSE(AskFileDialog(SaveRequest("a.csv")).has_value());
}

TEST(FileDialog, QueuedAnswersComeInOrderDashCancelsAndNoneLeftCancels)
{
    // Declared before the queue because the recorder holds a reference to it and runs during the
    // requests below.
    std::vector<std::pair<QString, FileDialogAnswer>> recorded;
    // The first argument is the provider to ask when the queue is empty. Null means there is none,
    // which makes the fourth request below a cancel.
    CQueuedFileAnswers answers(nullptr, [&](const FileDialogRequest& r, const FileDialogAnswer& a) {
        recorded.emplace_back(r.proposedName, a);
    });
    InstalledProvider installed(&answers);
    answers.Push("/tmp/first.csv");
    // A cancel is an entry of its own and takes a place in the queue, hence three pending and not
    // two. It uses up request "2", and "/tmp/third.csv" waits for request "3".
    answers.Push(CQueuedFileAnswers::CancelAnswer);
    answers.Push("/tmp/third.csv");
    EXPECT_EQ(answers.Pending(), 3u);

    EXPECT_EQ(AskFileDialog(SaveRequest("1")), std::optional<QString>("/tmp/first.csv"));
    EXPECT_FALSE(AskFileDialog(SaveRequest("2")).has_value());
    EXPECT_EQ(AskFileDialog(SaveRequest("3")), std::optional<QString>("/tmp/third.csv"));
    EXPECT_FALSE(AskFileDialog(SaveRequest("4")).has_value());  // headless, none left

    // The recorder hears of every request, also of the one that found the queue empty: four
    // requests give four records though only three answers were pushed.
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_EQ(recorded[0].first, "1");
    EXPECT_TRUE(recorded[0].second.chosen);
    // Both ways to cancel look the same in the record: chosen is false for the queued dash (index
    // 1) and for the empty queue (index 3).
    EXPECT_FALSE(recorded[1].second.chosen);
    EXPECT_FALSE(recorded[3].second.chosen);
}

TEST(FileDialog, TheNextProviderAnswersOnlyWhenTheQueueIsEmpty)
{
    // Declared before the queue that points to it, and the queue before the guard, so they are
    // torn down in the reverse order.
    FixedProvider next;
    CQueuedFileAnswers answers(&next);
    InstalledProvider installed(&answers);
    answers.Push("/queued");
    EXPECT_EQ(AskFileDialog(SaveRequest("a")), std::optional<QString>("/queued"));
    // The queued answer must not merely win over the next provider; the next one must not be asked
    // at all, since a real one could open a dialog.
    EXPECT_EQ(next.asked, 0);
    EXPECT_EQ(AskFileDialog(SaveRequest("b")), std::optional<QString>("/from/next"));
    EXPECT_EQ(next.asked, 1);
}

TEST(FileDialog, AnswersAreTakenOnceAcrossThreads)
{
    CQueuedFileAnswers answers;
    InstalledProvider installed(&answers);
    // 200 answers for 4 threads of 50 requests each, so demand and supply match exactly: each
    // request must find an answer and none may be left over.
    constexpr int Count = 200;
    for (int i = 0; i < Count; ++i) {
        answers.Push(QString("/f%1").arg(i));
    }
    // Sized before the threads start and not changed after, so the references they hold stay
    // valid. Each thread fills its own vector, which leaves the provider as the only thing they
    // share.
    std::vector<std::vector<QString>> got(4);
    std::vector<std::thread> threads;
    for (auto& mine : got) {
        threads.emplace_back([&mine] {
            for (int i = 0; i < Count / 4; ++i) {
                if (auto path = AskFileDialog(SaveRequest("x"))) {
                    mine.push_back(*path);
                }
            }
        });
    }
    // The vectors may be read only after all the threads have ended.
    for (auto& t : threads) {
        t.join();
    }
    QStringList all;
    for (auto& mine : got) {
        for (auto& p : mine) {
            all << p;
        }
    }
    // An answer handed out twice would vanish here, and a lost one was never added. Either way the
    // count falls below 200.
    all.removeDuplicates();
    EXPECT_EQ(all.size(), Count);
}

TEST(FileDialog, PlatformFiltersBecomeQtNameFilters)
{
    struct Case {
        // A QString and not a char pointer, because one case has null characters as separators and
        // a C string would end at the first of them.
        QString filter;
        const char* qt;
    };
    // Bars and nulls both separate description and pattern. A description that already shows its
    // pattern does not get it twice: "CSV (*.csv)" stays as it is. Semicolons within a pattern
    // become blanks, and a description without a pattern gives no filter.
    const Case cases[] = {
        {"CSV files|*.csv|", "CSV files (*.csv)"},
        {QString("CSV (*.csv)") + QChar(0) + "*.csv" + QChar(0) + "All" + QChar(0) + "*.*" + QChar(0) + QChar(0),
         "CSV (*.csv);;All (*.*)"},
        {"Project|*.l5x;*.L5X|", "Project (*.l5x *.L5X)"},
        {"", ""},
        {"lonely", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qt);
        EXPECT_EQ(QtNameFilters(c.filter), QString(c.qt));
    }
}

TEST(Printer, HeadlessRunsListOnlyThePdfPrinter)
{
    // The machine's own printers are left out, so the result does not depend on where the test
    // runs. A name outside the list gives no printer at all, rather than the default one.
    EXPECT_EQ(CPrinterCatalogue::PrinterNames(), QStringList{"PDF"});
    EXPECT_EQ(CPrinterCatalogue::DefaultPrinterName(), "PDF");
    EXPECT_FALSE(CPrinterCatalogue::IsKnownPrinter("Office"));
    EXPECT_EQ(CPrinterCatalogue::CreatePrinter("Office", "doc"), nullptr);
}

TEST(Printer, DocumentNamesStayPlainFileNamesInThePdfFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CPrinterCatalogue::SetPdfFolder(dir.path());
    struct Case {
        const char* name;
        const char* file;
    };
    // Separators and reserved characters become underscores, and so do leading dots, while later
    // dots stay. "../../etc/cron.d/x" starts with two dots and a slash, which give "___"; the next
    // ".." is kept, as is the dot in "cron.d". An empty name becomes "document".
    const Case cases[] = {
        {"KPX1 label", "KPX1 label.pdf"},
        {"../../etc/cron.d/x", "___.._etc_cron.d_x.pdf"},
        {"..", "__.pdf"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i.pdf"},
        {"", "document.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CPrinterCatalogue::PdfFileOf(c.name), dir.filePath(c.file));
    }
    // The folder is a setting of the whole catalogue, not of this test. It is cleared because the
    // temporary folder is deleted when dir goes out of scope.
    CPrinterCatalogue::SetPdfFolder({});
}

TEST(Printer, APdfJobWritesItsPagesAt600DpiAndIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CPrinterCatalogue::SetPdfFolder(dir.path());
    std::vector<std::pair<QString, QString>> printed;
    // The recorder refers to a local vector, so it has to be removed again before the test
    // returns.
    CPrinterCatalogue::SetRecorder([&](const QString& p, const QString& f) { printed.emplace_back(p, f); });

    CPrintJob job;
    // Begin already opens the first page, so drawing can start without NewPage.
    ASSERT_TRUE(job.Begin("PDF", "KPX1"));
    EXPECT_EQ(job.Printer()->resolution(), 600);
    // A job that is running refuses a second Begin and goes on undisturbed: the drawing, the next
    // page and End still work on "KPX1".
    EXPECT_FALSE(job.Begin("PDF", "again"));
    job.Painter()->drawText(100, 100, "Slot 1");
    EXPECT_TRUE(job.NewPage());
    job.Painter()->drawText(100, 100, "Slot 2");
    EXPECT_TRUE(job.End());
    // The job is over after the first End, so a second one has nothing to finish and reports
    // false.
    EXPECT_FALSE(job.End());

    const QString file = dir.filePath("KPX1.pdf");
    // One job gives one report, in spite of the refused Begin and the second End. It names the
    // printer and the full path of the file.
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].first, "PDF");
    EXPECT_EQ(printed[0].second, file);
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The character after "/Page" matters: without it the page tree's "/Type /Pages" would count
    // as well. Two are expected, one from Begin and one from NewPage.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 2);

    CPrinterCatalogue::SetRecorder({});
    CPrinterCatalogue::SetPdfFolder({});
}

TEST(MetafilePicture, MetafilePathsBecomeTheirDrawings)
{
    // Only the ending changes, whatever its case, and the name keeps its own capitals. A path that
    // already ends in .svg and an empty one come back unchanged, while backslashes turn into
    // slashes.
    EXPECT_EQ(SvgPathOfMetafile("/c/pictures/4170-1.emf"), "/c/pictures/4170-1.svg");
    EXPECT_EQ(SvgPathOfMetafile("/c/pictures/Conn4170.EMF"), "/c/pictures/Conn4170.svg");
    EXPECT_EQ(SvgPathOfMetafile("/c/pictures/x.svg"), "/c/pictures/x.svg");
    EXPECT_EQ(SvgPathOfMetafile(""), "");
    EXPECT_EQ(SvgPathOfMetafile("\\opt\\zv7\\ZV7-AI8-H.emf"), "/opt/zv7/ZV7-AI8-H.svg");
}

TEST(MetafilePicture, DrawsTheSvgBesideTheMetafileAndMissesMissingOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile svg(dir.filePath("label.svg"));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
              R"(<rect x="0" y="0" width="10" height="10" fill="#000000"/></svg>)");
    // Closing writes out what is still buffered, so that DrawMetafile reads the whole drawing.
    svg.close();
    QFile broken(dir.filePath("broken.svg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // An element cut off in the middle: the file exists and can be read, but holds no drawing.
    broken.write("<svg");
    broken.close();

    // The good drawing goes to the upper left quarter. The calls that must fail on a real painter
    // aim at the lower right one, so a wrong drawing would show as a pixel that is not white.
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is examined.
        QPainter painter(&image);
        EXPECT_TRUE(DrawMetafile(&painter, dir.filePath("label.emf"), QRectF(0, 0, 10, 10)));
        EXPECT_FALSE(DrawMetafile(&painter, dir.filePath("missing.emf"), QRectF(10, 10, 10, 10)));
        EXPECT_FALSE(DrawMetafile(&painter, dir.filePath("broken.emf"), QRectF(10, 10, 10, 10)));
        EXPECT_FALSE(DrawMetafile(nullptr, dir.filePath("label.emf"), QRectF(0, 0, 10, 10)));
        // The same file was drawn a moment ago, so only the added write permission for others can
        // cause the refusal. The check therefore has to be made on each call, not just on the
        // first.
        svg.setPermissions(svg.permissions() | QFileDevice::WriteOther);
        EXPECT_FALSE(DrawMetafile(&painter, dir.filePath("label.emf"), QRectF(10, 10, 10, 10)))
            << "a drawing that others may change";
    }
    // The centres of the two quarters, well away from edges that smoothing could blur.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(15, 15), QColor(Qt::white));
}
