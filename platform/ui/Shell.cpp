/*
 * Passes links and help requests to the one installed handler, and writes a line to the debug
 * output when it cannot. OpenUrl first puts a link through IsAllowedUrl; ShowHelp hands on its
 * path and context as given. A true result says that the handler was called, not that anything
 * opened.
 */
#include "platform/ui/Shell.h"

#include <QUrl>

#include <atomic>

#include "platform/win/DebugOutput.h"

namespace zv7::ui {

namespace {

std::atomic<IShellHandler*> g_handler{nullptr};

void Log(const QString& text)
{
    OutputDebugStringW(text.toStdWString().c_str());
}

}  // namespace

IShellHandler* SetShellHandler(IShellHandler* handler)
{
    return g_handler.exchange(handler);
}

bool IsAllowedUrl(const QString& url)
{
    const QString trimmed = url.trimmed();
    const qsizetype colon = trimmed.indexOf(':');
    // The colon needs text on both sides: ":x" has it at 0, "http:" gives 4 + 1 = 5, its full
    // length, and a text without one gives -1.
    if (colon <= 0 || colon + 1 >= trimmed.size()) {
        return false;
    }
    const QString scheme = trimmed.left(colon).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")) {
        return false;
    }
    return QUrl(trimmed, QUrl::StrictMode).isValid();
}

bool OpenUrl(const QString& url)
{
    if (!IsAllowedUrl(url)) {
        Log(QStringLiteral("OpenUrl: ignored a link that is no web or mail link: %1\n").arg(url));
        return false;
    }
    IShellHandler* handler = g_handler.load();
    if (handler == nullptr) {
        Log(QStringLiteral("OpenUrl: no shell to open %1\n").arg(url));
        return false;
    }
    // IsAllowedUrl judged the trimmed text, so the same text has to be passed on.
    handler->OpenUrl(url.trimmed());
    return true;
}

bool ShowHelp(const QString& path, quint32 context)
{
    IShellHandler* handler = g_handler.load();
    if (handler == nullptr) {
        Log(QStringLiteral("ShowHelp: no shell to show %1\n").arg(path));
        return false;
    }
    handler->ShowHelp(path, context);
    return true;
}

}  // namespace zv7::ui
