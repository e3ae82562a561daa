/*
 * Answers requests for a file path through one provider per process. AskFileDialog folds a missing
 * provider, a missing answer and a cancel into the same empty result. Providers can be chained:
 * CQueuedFileAnswers serves its queue first and then asks the next one, while
 * CQtFileDialogProvider shows a dialog on the application's thread, whichever thread asks.
 * QtNameFilters translates the request's filter for that dialog.
 */
#include "platform/ui/FileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace zv7::ui {

namespace {

// Atomic, so that one thread may install a provider while another asks; this covers the pointer,
// not the lifetime of the object behind it.
std::atomic<IFileDialogProvider*> g_provider{nullptr};

FileDialogAnswer ShowQtDialog(const FileDialogRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.title);
    dialog.setAcceptMode(request.kind == FileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.kind == FileDialogKind::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QString filters = QtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters.split(QStringLiteral(";;")));
    }
    if (!request.extension.isEmpty()) {
        dialog.setDefaultSuffix(request.extension);
    }
    if (!request.proposedName.isEmpty()) {
        dialog.selectFile(request.proposedName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return FileDialogAnswer{false, {}};
    }
    return FileDialogAnswer{true, dialog.selectedFiles().first()};
}

}  // namespace

IFileDialogProvider* SetFileDialogProvider(IFileDialogProvider* provider)
{
    return g_provider.exchange(provider);
}

std::optional<QString> AskFileDialog(const FileDialogRequest& request)
{
    IFileDialogProvider* provider = g_provider.load();
    if (provider == nullptr) {
        return std::nullopt;
    }
    const std::optional<FileDialogAnswer> answer = provider->Answer(request);
    if (!answer || !answer->chosen) {
        return std::nullopt;
    }
    return answer->path;
}

QString QtNameFilters(const QString& filter)
{
    QString text = filter;
    // Both separators become one, so a single split serves either form: "Data|*.a;*.b|" falls into
    // "Data", "*.a;*.b" and an empty rest, and ends up as "Data (*.a *.b)".
    text.replace(QChar(u'\0'), QChar(u'|'));
    const QStringList parts = text.split(QChar(u'|'));
    QStringList filters;
    // The bound needs a complete pair, which leaves out the empty piece after the last separator.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        // An empty pair marks the end, as the double zero does in a platform filter; what follows
        // is ignored.
        if (description.isEmpty() && patterns.isEmpty()) {
            break;
        }
        patterns.replace(QChar(u';'), QChar(u' '));
        const QString suffix = QStringLiteral("(%1)").arg(patterns);
        // Patterns already in the description are not added twice: "CSV (*.csv)" with "*.csv"
        // stays as it is.
        filters << (description.endsWith(suffix) ? description
                                                 : QStringLiteral("%1 %2").arg(description, suffix).trimmed());
    }
    return filters.join(QStringLiteral(";;"));
}

CQueuedFileAnswers::CQueuedFileAnswers(IFileDialogProvider* next, Recorder recorder)
    : m_next(next), m_recorder(std::move(recorder))
{
}

void CQueuedFileAnswers::Push(const QString& answer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_answers.push_back(answer);
}

std::size_t CQueuedFileAnswers::Pending() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_answers.size();
}

std::optional<FileDialogAnswer> CQueuedFileAnswers::Answer(const FileDialogRequest& request)
{
    std::optional<QString> queued;
    {
        // Test and removal share one lock, so two threads asking at once cannot take the same
        // answer.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_answers.empty()) {
            queued = m_answers.front();
            m_answers.pop_front();
        }
    }
    FileDialogAnswer answer;
    if (queued) {
        answer = *queued == QLatin1String(CancelAnswer) || queued->isEmpty() ? FileDialogAnswer{false, {}}
                                                                             : FileDialogAnswer{true, *queued};
    } else if (m_next != nullptr) {
        // Asked outside the lock: a dialog may take its time.
        answer = m_next->Answer(request).value_or(FileDialogAnswer{false, {}});
    }
    // Called with the lock released, so the recorder may itself use Push or Pending; a std::mutex
    // cannot be locked again by the thread that holds it.
    if (m_recorder) {
        m_recorder(request, answer);
    }
    return answer;
}

std::optional<FileDialogAnswer> CQtFileDialogProvider::Answer(const FileDialogRequest& request)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Widgets need a QApplication; with a plain QCoreApplication, or none, there is no answer.
    if (qobject_cast<QApplication*>(app) == nullptr) {
        return std::nullopt;
    }
    // A blocking queued call to an object of the calling thread would deadlock, so here the dialog
    // is shown directly.
    if (QThread::currentThread() == app->thread()) {
        return ShowQtDialog(request);
    }
    FileDialogAnswer answer;
    // The lambda may refer to the locals because the call returns only after it has run. That
    // takes a running event loop in the application's thread.
    QMetaObject::invokeMethod(
        app, [&answer, &request] { answer = ShowQtDialog(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

}  // namespace zv7::ui
