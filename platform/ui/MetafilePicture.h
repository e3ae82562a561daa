// The pictures a DTM names as metafiles (module labels, terminal diagrams)
// are SVG drawings beside them: the path with ".emf" replaced by ".svg".
// A missing or unreadable drawing is a missing picture, and so is one that
// others than its owner (the user or root) may change, or its folder.
#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace zv7::ui {

// The drawing's path for a metafile path, with the system's backslashes as
// slashes; other paths keep their name.
QString SvgPathOfMetafile(const QString& path);
// Draws the picture into the rectangle; false when it is missing or
// unreadable (nothing is drawn then).
bool DrawMetafile(QPainter* painter, const QString& metafilePath, const QRectF& target);

}  // namespace zv7::ui
