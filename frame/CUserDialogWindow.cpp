#include "frame/CUserDialogWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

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

}  // namespace

std::optional<std::wstring> AskUserInWindow(const UserMessage& message)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return std::nullopt;
    if (QThread::currentThread() == application->thread())
        return Show(message);
    std::optional<std::wstring> chosen;
    QMetaObject::invokeMethod(
        application, [&] { chosen = Show(message); }, Qt::BlockingQueuedConnection);
    return chosen;
}

std::optional<std::wstring> AskUserInWindow(const std::wstring& userMessage)
{
    const auto message = ReadUserMessage(userMessage);
    if (!message)
        return std::nullopt;
    return AskUserInWindow(*message);
}

}  // namespace zv7::frame
