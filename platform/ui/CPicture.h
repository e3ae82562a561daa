// A picture of a dialog: an SVG resource of the library (":/<id>.svg") or
// a picture file, drawn into the control's rectangle. A notifying picture
// emits clicked on a left click. It shows in the widget dump as a QLabel,
// the kind of control it is.
#pragma once

#include <QLabel>

namespace zv7::ui {

class CPicture : public QLabel {
    Q_OBJECT

public:
    explicit CPicture(QWidget* parent = nullptr);

    void SetNotify(bool notify) { m_notify = notify; }
    // The library's resource ":/<id>.svg"; false (and an empty picture) when
    // the resource is missing.
    bool SetResource(int id);
    // A picture file (SVG); false (and an empty picture) when it is missing
    // or unreadable.
    bool SetFile(const QString& path);
    // The resource id or file last set; -1 / "" for none.
    int ResourceId() const { return m_resource; }
    QString File() const { return m_file; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_notify = false;
    int m_resource = -1;
    QString m_file;
    QString m_source;
};

}  // namespace zv7::ui
