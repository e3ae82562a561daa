#include "platform/ui/MetafilePicture.h"

#include "platform/com/ServerLibraryTrust.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace zv7::ui {

QString SvgPathOfMetafile(const QString& given)
{
    // The system writes paths with backslashes; the file system has slashes.
    QString path = given;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.endsWith(QStringLiteral(".emf"), Qt::CaseInsensitive)) {
        return path.left(path.size() - 4) + QStringLiteral(".svg");
    }
    return path;
}

bool DrawMetafile(QPainter* painter, const QString& metafilePath, const QRectF& target)
{
    const QString svg = SvgPathOfMetafile(metafilePath);
    if (painter == nullptr || svg.isEmpty() || !QFileInfo(svg).isFile()) {
        return false;
    }
    // The drawing lies beside the library that names it and is trusted as
    // that library is: one that others may change counts as unreadable.
    const QString folder = QFileInfo(svg).absolutePath();
    if (!zv7::com::IsTrustedLibraryPath(folder.toStdString(), svg.toStdString(), nullptr)) {
        return false;
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        return false;
    }
    renderer.render(painter, target);
    return true;
}

}  // namespace zv7::ui
