#include "frame/CUserDialogWindow.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <deque>
#include <future>
#include <mutex>
#include <memory>
#include <utility>
#include <vector>

#include "frame/core/FrameDocuments.h"

namespace zv7::frame {

namespace {

struct ButtonRole {
    const wchar_t* name;
    const char* caption;
};

// The buttons of each set of the FDT user message, in the order shown.
std::vector<ButtonRole> ButtonsOf(const std::wstring& set)
{
    if (set == L"buttonsAbortRetryIgnore")
        return {{L"buttonAbort", "Abort"}, {L"buttonRetry", "Retry"}, {L"buttonIgnore", "Ignore"}};
    if (set == L"buttonsOkCancel")
        return {{L"buttonOk", "OK"}, {L"buttonCancel", "Cancel"}};
    if (set == L"buttonsRetryCancel")
        return {{L"buttonRetry", "Retry"}, {L"buttonCancel", "Cancel"}};
    if (set == L"buttonsYesNo")
        return {{L"buttonYes", "Yes"}, {L"buttonNo", "No"}};
    if (set == L"buttonsYesNoCancel")
        return {{L"buttonYes", "Yes"}, {L"buttonNo", "No"}, {L"buttonCancel", "Cancel"}};
    return {{L"buttonOk", "OK"}};
}

QMessageBox::Icon IconOf(const std::wstring& type)
{
    if (type == L"messageExclamation")
        return QMessageBox::Warning;
    if (type == L"messageInformation")
        return QMessageBox::Information;
    if (type == L"messageStop")
        return QMessageBox::Critical;
    return QMessageBox::Question;
}

std::optional<std::wstring> Show(const UserMessage& message)
{
    QMessageBox box(IconOf(message.type), QString::fromStdWString(message.title),
                    QString::fromStdWString(message.text));
    std::vector<std::pair<QPushButton*, std::wstring>> buttons;
    for (const ButtonRole& role : ButtonsOf(message.buttons)) {
        QPushButton* button = box.addButton(QString::fromUtf8(role.caption), QMessageBox::AcceptRole);
        button->setObjectName(QString::fromWCharArray(role.name));
        buttons.emplace_back(button, role.name);
        if (message.defaultButton == role.name)
            box.setDefaultButton(button);
    }
    box.exec();
    for (const auto& [button, name] : buttons)
        if (box.clickedButton() == button)
            return name;
    return std::nullopt;
}

struct PendingQuestion {
    UserMessage message;
    std::promise<std::optional<std::wstring>> answer;
};
std::mutex g_pendingLock;
std::deque<PendingQuestion> g_pending;

// On the main thread: every question that waits, one after the other.
void AnswerPending()
{
    for (;;) {
        PendingQuestion question;
        {
            std::lock_guard<std::mutex> guard(g_pendingLock);
            if (g_pending.empty())
                return;
            question = std::move(g_pending.front());
            g_pending.pop_front();
        }
        question.answer.set_value(Show(question.message));
    }
}

// Lives on the main thread; a posted event of its own makes it answer the
// questions that wait there.
class CQuestionReceiver : public QObject {
public:
    static constexpr QEvent::Type Asked = static_cast<QEvent::Type>(QEvent::User + 341);

protected:
    // Every event it gets is a reason to look: the event itself, made on
    // the asking thread, is not read here.
    bool event(QEvent* e) override
    {
        AnswerPending();
        return QObject::event(e);
    }
};

QObject* Receiver(QCoreApplication* application)
{
    static std::once_flag made;
    static CQuestionReceiver* receiver = nullptr;
    std::call_once(made, [application] {
        receiver = new CQuestionReceiver;
        receiver->moveToThread(application->thread());
    });
    return receiver;
}

}  // namespace

std::optional<std::wstring> AskUserInWindow(const UserMessage& message)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return std::nullopt;
    if (QThread::currentThread() == application->thread())
        return Show(message);
    // The question goes to the main thread through a queue of our own, so
    // the waiting thread reads the answer only after the main thread wrote
    // it; Qt's event only says that a question waits.
    std::future<std::optional<std::wstring>> chosen;
    {
        std::lock_guard<std::mutex> guard(g_pendingLock);
        g_pending.push_back(PendingQuestion{message, {}});
        chosen = g_pending.back().answer.get_future();
    }
    QCoreApplication::postEvent(Receiver(application), new QEvent(CQuestionReceiver::Asked));
    return chosen.get();
}

std::optional<std::wstring> AskUserInWindow(const std::wstring& userMessage)
{
    const auto message = ReadUserMessage(userMessage);
    if (!message)
        return std::nullopt;
    return AskUserInWindow(*message);
}

}  // namespace zv7::frame
