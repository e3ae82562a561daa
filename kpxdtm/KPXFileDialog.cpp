/*
 * Translates a plain wide-string dialog description into the Qt-based request of the file-dialog
 * provider and turns its optional answer into a yes or no plus a path.
 */
#include "kpxdtm/KPXFileDialog.h"

#include "platform/ui/FileDialog.h"

namespace kpx {

bool AskFileName(const T_FILE_DIALOG& dialog, std::wstring* path)
{
    zv7::ui::FileDialogRequest request;
    request.kind = dialog.save ? zv7::ui::FileDialogKind::Save : zv7::ui::FileDialogKind::Open;
    request.title = QString::fromWCharArray(dialog.title);
    request.filter = QString::fromWCharArray(dialog.filter);
    request.extension = QString::fromWCharArray(dialog.extension);
    request.proposedName = QString::fromStdWString(dialog.proposedName);
    const std::optional<QString> chosen = zv7::ui::AskFileDialog(request);
    // An empty name counts as cancelled too; path then keeps its old value.
    if (!chosen || chosen->isEmpty())
        return false;
    if (path)
        *path = chosen->toStdWString();
    return true;
}

}  // namespace kpx
