/*
 * Draws an SVG over a label. SetResource and SetFile load the path once as a test and keep it in
 * m_source only if that works; paintEvent loads it again for each paint and adds nothing when
 * m_source is empty.
 */
#include "platform/ui/CPicture.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace zv7::ui {

namespace {

bool Renderable(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        return false;
    }
    QSvgRenderer renderer(path);
    return renderer.isValid();
}

}  // namespace

CPicture::CPicture(QWidget* parent) : QLabel(parent)
{
    setProperty("zv7Class", "QLabel");
}

bool CPicture::SetResource(int id)
{
    m_resource = id;
    m_file.clear();
    const QString path = QStringLiteral(":/%1.svg").arg(id);
    m_source = Renderable(path) ? path : QString();
    update();
    return !m_source.isEmpty();
}

bool CPicture::SetFile(const QString& path)
{
    m_resource = -1;
    // The path is kept even when the picture cannot be loaded; only m_source tells whether there
    // is something to draw.
    m_file = path;
    m_source = Renderable(path) ? path : QString();
    update();
    return !m_source.isEmpty();
}

void CPicture::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    // A press inside that is released outside the picture is no click.
    if (m_notify && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        emit clicked();
    }
}

void CPicture::paintEvent(QPaintEvent* e)
{
    QLabel::paintEvent(e);
    if (m_source.isEmpty()) {
        return;
    }
    QPainter painter(this);
    QSvgRenderer renderer(m_source);
    // Inside the frame, which the label drew.
    renderer.render(&painter, QRectF(contentsRect()));
}

}  // namespace zv7::ui
