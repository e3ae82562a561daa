// The file dialogs a DTM function or a page opens (open a file, save to a
// file) go through one seam: the process's installed provider answers.
// The frame installs queued answers (its --file options and script lines,
// "-" cancelling) before the Qt dialog of a run with windows; without any
// answer a request is cancelled, so a run without windows never blocks.
#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace zv7::ui {

enum class FileDialogKind {
    Open,
    Save
};

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    // Pairs of description and patterns as the platform's dialogs take them,
    // each part ended by '|' or a zero character: "CSV files|*.csv|All|*.*|".
    QString filter;
    // Added to a typed name without one, without the dot ("csv").
    QString extension;
    QString proposedName;
};

struct FileDialogAnswer {
    bool chosen = false;  // false: cancelled
    QString path;
};

class IFileDialogProvider {
public:
    virtual ~IFileDialogProvider() = default;
    // Called on the thread that asks; nullopt when this provider has no
    // answer (the request is then cancelled).
    virtual std::optional<FileDialogAnswer> Answer(const FileDialogRequest& request) = 0;
};

// Installs the process's provider (nullptr removes it) and gives the
// previous one. Not owned; it must outlive its installation.
IFileDialogProvider* SetFileDialogProvider(IFileDialogProvider* provider);

// Asks the installed provider; the chosen path, or nullopt for a cancel.
std::optional<QString> AskFileDialog(const FileDialogRequest& request);

// Qt's name filters ("CSV files (*.csv);;All (*.*)") of a platform filter.
QString QtNameFilters(const QString& filter);

// Answers given in advance, in order; "-" (or an empty answer) cancels.
// When none is left the next provider answers, and without one the request
// is cancelled. Every answer given is reported to the recorder, on the
// asking thread. Safe from any thread.
class CQueuedFileAnswers : public IFileDialogProvider {
public:
    using Recorder = std::function<void(const FileDialogRequest&, const FileDialogAnswer&)>;

    explicit CQueuedFileAnswers(IFileDialogProvider* next = nullptr, Recorder recorder = {});

    static constexpr char CancelAnswer[] = "-";

    void Push(const QString& answer);
    std::size_t Pending() const;

    std::optional<FileDialogAnswer> Answer(const FileDialogRequest& request) override;

private:
    mutable std::mutex m_lock;
    std::deque<QString> m_answers;
    IFileDialogProvider* m_next;
    Recorder m_recorder;
};

// The user's answer through a modal Qt file dialog, shown on the thread of
// the application object; a caller on another thread waits for it.
class CQtFileDialogProvider : public IFileDialogProvider {
public:
    std::optional<FileDialogAnswer> Answer(const FileDialogRequest& request) override;
};

}  // namespace zv7::ui
