// Links and help leave the control through the shell seam: the frame
// installs a handler that records them and, in a run with windows, hands
// them to the desktop. Only web and mail links are passed on; anything
// else a DTM text might hold (files, programs, other schemes) is logged and
// ignored.
#pragma once

#include <QString>

namespace zv7::ui {

class IShellHandler {
public:
    virtual ~IShellHandler() = default;
    virtual void OpenUrl(const QString& url) = 0;
    // The help file and the context (topic) number in it.
    virtual void ShowHelp(const QString& path, quint32 context) = 0;
};

// Installs the process's handler (nullptr removes it) and gives the
// previous one. The handler is not owned and must outlive its installation.
IShellHandler* SetShellHandler(IShellHandler* handler);

// True when the link is an http:, https: or mailto: link with something
// after the scheme.
bool IsAllowedUrl(const QString& url);
// Passes an allowed link to the handler; false (logged) for another link or
// without a handler.
bool OpenUrl(const QString& url);
// Passes the request to the handler; false without one.
bool ShowHelp(const QString& path, quint32 context);

}  // namespace zv7::ui
