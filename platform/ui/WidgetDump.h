// What a control shows, as JSON, for the frame's --dump and for tests:
// {"widgets": [...]}, one object per named widget below (and with) the root
// in tree order: id, class, page, visible, enabled, text, rect; lists add
// rows, trees items and current, combo boxes entries and index, the status
// bar parts. rect is [x, y, w, h] in pixels relative to the page the widget
// was built for (the root for widgets that belong to no dialog).
#pragma once

#include <QJsonObject>
#include <QString>

#include <string>

class QWidget;

namespace zv7::ui {

QJsonObject DumpWidgets(const QWidget* root);
// Writes the dump as indented UTF-8 JSON through the system's file writer;
// false with the reason when the file cannot be written.
bool WriteWidgetDump(const QWidget* root, const QString& path, std::string* error = nullptr);

// The widget an id names in a control, as the frame's actions and the tests
// address it: ids repeat across the pages of one control, so a control of a
// visible page comes first, then one of the control's own widgets (its
// template's and its run-time windows); a hidden page is never searched.
// Null when neither has it.
QWidget* FindControlWidget(QWidget* control, const QString& id);

}  // namespace zv7::ui
