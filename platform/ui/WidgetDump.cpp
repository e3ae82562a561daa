/*
 * Walks a tree of live widgets and describes each named one as a JSON object, and finds a widget
 * by id in the same tree. For the dump, Visit goes down from the root, appends a flat entry per
 * named widget and lets AddKindDetails add what its kind shows: measured text, rows, items,
 * entries or parts. For the lookup, VisiblePages first gathers the pages now showing, and FindOwn
 * then searches what lies outside the pages. Both halves depend on the properties that dialog
 * building leaves on widgets: DialogProperty marks a page, PageProperty names the page a widget
 * was built for. Nothing here changes a widget.
 */
#include "platform/ui/WidgetDump.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>

#include "platform/ui/CIpAddress.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CPicture.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CTreeView.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/win/Files.h"

namespace zv7::ui {

namespace {

// A widget can carry the class name to show in its "zv7Class" property; that name wins over the
// one Qt's meta-object gives.
QString ClassOf(const QWidget* widget)
{
    const QVariant own = widget->property("zv7Class");
    return own.isValid() ? own.toString() : QString::fromLatin1(widget->metaObject()->className());
}

// The first cast that fits decides. Push buttons, check boxes and radio buttons all come through
// QAbstractButton. A kind not listed gives an empty text, which AddTextNeed takes as nothing to
// measure.
QString TextOf(const QWidget* widget)
{
    if (const auto* ip = qobject_cast<const CIpAddress*>(widget)) {
        return ip->Text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return edit->text();
    }
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) {
        return edit->toPlainText();
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
        return box->title();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->currentText();
    }
    return {};
}

// The page widget a widget was built for: its nearest ancestor that holds
// the dialog id the widget names.
const QWidget* PageOf(const QWidget* widget, const QString& page, const QWidget* root)
{
    // The walk starts at the parent, so a widget is never taken for its own page. The root is
    // still tested before the walk stops there, and it is also the answer when no ancestor
    // matches. The result is thus an ancestor or the root itself, as mapTo in RectOf requires.
    if (!page.isEmpty()) {
        for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (up->property(DialogProperty).toString() == page) {
                return up;
            }
            if (up == root) {
                break;
            }
        }
    }
    return root;
}

QJsonArray RectOf(const QWidget* widget, const QWidget* origin)
{
    const QPoint at = widget == origin ? QPoint(0, 0) : widget->mapTo(origin, QPoint(0, 0));
    return QJsonArray{at.x(), at.y(), widget->width(), widget->height()};
}

QJsonArray ListRows(const CListView* list)
{
    QJsonArray rows;
    for (int r = 0; r < list->rowCount(); ++r) {
        QJsonArray cells;
        for (int c = 0; c < list->columnCount(); ++c) {
            cells.append(QJsonObject{{"text", list->ItemText(r, c)}, {"image", list->ItemImage(r, c)}});
        }
        rows.append(cells);
    }
    return rows;
}

// Calls itself for the children, so the JSON nests as the tree does. Collapsed branches are
// included, because the items are read and not what is drawn.
QJsonObject TreeItem(const QTreeWidgetItem* item)
{
    QJsonArray children;
    for (int i = 0; i < item->childCount(); ++i) {
        children.append(TreeItem(item->child(i)));
    }
    return QJsonObject{{"text", item->text(0)},
                       {"image", CTreeView::ItemImage(item)},
                       {"cut", CTreeView::IsCut(item)},
                       {"children", children}};
}

// The width a widget's text needs in its own font, with the room its kind
// takes around the text (a button's frame, a check box's box); -1 for a
// widget without a text of its own. A label that wraps needs its height
// instead ("needHeight").
void AddTextNeed(const QWidget* widget, QJsonObject* entry)
{
    // Edits, combo boxes and address fields are left out although TextOf gives them a text: that
    // text is their content, not a caption. A widget left out gets no "needWidth" key at all.
    const QString text = TextOf(widget);
    if (text.isEmpty() || qobject_cast<const QLineEdit*>(widget) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(widget) != nullptr || qobject_cast<const QComboBox*>(widget) != nullptr ||
        qobject_cast<const CIpAddress*>(widget) != nullptr) {
        return;
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        // Font metrics would count the tags of a rich text as characters, and a label with a
        // picture has no text to fit.
        if (label->textFormat() == Qt::RichText || !label->pixmap().isNull()) {
            return;
        }
        if (label->wordWrap()) {
            // The lines the text breaks into at the label's width, and the
            // longest of them (a word longer than the width stays whole).
            const QRect inside = label->contentsRect();
            // The rectangle is 1 << 20 pixels high, so that only the width limits the layout and
            // the height comes out as what the text needs.
            const QRect lines = label->fontMetrics().boundingRect(QRect(0, 0, inside.width(), 1 << 20),
                                                                  Qt::TextWordWrap | label->alignment(), text);
            // Adds back what frame and margins take, so the result compares directly with the
            // widget's width. With a label 187 wide, 183 inside and lines of 100, the need is 100
            // + 187 - 183 = 104.
            entry->insert("needWidth", lines.width() + label->width() - inside.width());
            entry->insert("needHeight", lines.height() + label->height() - inside.height());
            return;
        }
        int width = 0;
        // Without wrapping only the line breaks in the text count, so the widest single line sets
        // the need.
        for (const QString& line : text.split(QChar(u'\n'))) {
            width = std::max(width, label->fontMetrics().horizontalAdvance(line));
        }
        entry->insert("needWidth", width + 2 * label->frameWidth() + 2 * label->margin());
        return;
    }
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        // The text and the button's margins, without the style's least
        // width of a push button.
        QString shown = text;
        // Drops the mnemonic marks, which take no room on the button: "&OK" becomes "OK". In "A &&
        // B" the first & is followed by another and stays while the second goes, which leaves the
        // one & that is drawn.
        shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        const int margins = 2 * (button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                                 button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
        entry->insert("needWidth", button->fontMetrics().horizontalAdvance(shown) + margins);
    } else if (qobject_cast<const QAbstractButton*>(widget) != nullptr ||
               qobject_cast<const QGroupBox*>(widget) != nullptr) {
        entry->insert("needWidth", widget->minimumSizeHint().width());
    }
}

QJsonArray ListColumns(const CListView* list)
{
    QJsonArray columns;
    const QHeaderView* header = list->horizontalHeader();
    for (int c = 0; c < list->columnCount(); ++c) {
        const QTableWidgetItem* item = list->horizontalHeaderItem(c);
        const QString text = item != nullptr ? item->text() : QString();
        // A column without a heading, or a list with its header hidden, needs no width. Otherwise
        // 8 pixels are added to the text: a heading 28 pixels wide needs 36.
        const int need = text.isEmpty() || header->isHidden() ? 0 : header->fontMetrics().horizontalAdvance(text) + 8;
        columns.append(QJsonObject{{"text", text},
                                   {"width", list->columnWidth(c)},
                                   {"needWidth", need},
                                   {"tip", item != nullptr ? item->toolTip() : QString()}});
    }
    return columns;
}

// The text need is tried for each kind first; the chain below then adds the keys of at most one
// kind.
void AddKindDetails(const QWidget* widget, QJsonObject* entry)
{
    AddTextNeed(widget, entry);
    if (const auto* picture = qobject_cast<const CPicture*>(widget)) {
        entry->insert("image", picture->ResourceId());
    } else if (const auto* list = qobject_cast<const CListView*>(widget)) {
        entry->insert("columns", ListColumns(list));
        entry->insert("rows", ListRows(list));
        // Where the cells are drawn: the viewport in the list, how far the
        // list is scrolled (pixels) and the height of a row.
        const QRect first =
            list->rowCount() > 0 && list->columnCount() > 0 ? list->visualRect(list->model()->index(0, 0)) : QRect();
        const QWidget* viewport = list->viewport();
        entry->insert("viewport", QJsonArray{viewport->x(), viewport->y(), viewport->width(), viewport->height()});
        // Scrolling moves the first cell to negative coordinates in the viewport, so the sign is
        // turned: a cell at x = -40 means 40 pixels scrolled.
        entry->insert("scroll", QJsonArray{-first.x(), -first.y()});
        entry->insert("rowHeight", list->verticalHeader()->defaultSectionSize());
    } else if (const auto* tree = qobject_cast<const QTreeWidget*>(widget)) {
        QJsonArray items;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            items.append(TreeItem(tree->topLevelItem(i)));
        }
        entry->insert("items", items);
        const QTreeWidgetItem* current = tree->currentItem();
        // JSON null means no current item, which keeps it apart from a current item with an empty
        // text.
        entry->insert("current", current != nullptr ? QJsonValue(current->text(0)) : QJsonValue());
    } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        QJsonArray entries;
        for (int i = 0; i < combo->count(); ++i) {
            entries.append(combo->itemText(i));
        }
        entry->insert("entries", entries);
        // -1 when nothing is selected.
        entry->insert("index", combo->currentIndex());
    } else if (const auto* bar = qobject_cast<const CStatusBar*>(widget)) {
        QJsonArray parts;
        for (int i = 0; i < bar->PartCount(); ++i) {
            const StatusPart part = bar->Part(i);
            parts.append(QJsonObject{{"state", part.state}, {"tip", part.tip}, {"text", part.text}});
        }
        entry->insert("parts", parts);
    }
}

bool Named(const QWidget* widget)
{
    const QString name = widget->objectName();
    // Qt names some inner widgets of its own ("qt_scrollarea_viewport").
    return !name.isEmpty() && !name.startsWith(QStringLiteral("qt_"));
}

// Writes a widget before its children, which gives the tree order of the output. Hidden widgets
// are listed too, with "visible" false. That flag is judged relative to the root, so a control
// whose root is not on screen still reports what would show.
void Visit(const QWidget* widget, const QWidget* root, QJsonArray* out)
{
    if (Named(widget)) {
        const QString page = widget->property(PageProperty).toString();
        QJsonObject entry{{"id", widget->objectName()},
                          {"class", ClassOf(widget)},
                          {"page", page},
                          {"visible", !widget->isHidden() && (widget == root || widget->isVisibleTo(root))},
                          {"enabled", widget->isEnabled()},
                          {"text", TextOf(widget)},
                          {"rect", RectOf(widget, PageOf(widget, page, root))}};
        AddKindDetails(widget, &entry);
        out->append(entry);
    }
    // The children are visited even when the widget itself has no entry, or named widgets inside
    // an unnamed container would be lost. Child windows of their own, such as dialogs, are not
    // part of the picture and are skipped.
    for (const QObject* child : widget->children()) {
        if (const auto* w = qobject_cast<const QWidget*>(child); w != nullptr && !w->isWindow()) {
            Visit(w, root, out);
        }
    }
}

// The control may itself be built from a template and hold the property. It is not counted as a
// page, so that its widgets remain the control's own for FindOwn.
bool IsPage(const QWidget* widget, const QWidget* control)
{
    return widget != control && widget->property(DialogProperty).isValid();
}

void VisiblePages(QWidget* widget, QWidget* control, QList<QWidget*>* pages)
{
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Leaving at a hidden widget drops its whole subtree, so a page inside a hidden page is
        // not listed. The control's own state is not tested, which lets the search work before it
        // is shown.
        if (w == nullptr || w->isWindow() || w->isHidden()) {
            continue;
        }
        if (IsPage(w, control)) {
            pages->append(w);
        }
        // Goes on inside a page as well, so nested pages are listed, after the page that holds
        // them.
        VisiblePages(w, control, pages);
    }
}

QWidget* FindOwn(QWidget* widget, QWidget* control, const QString& id)
{
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Stops at each page, visible or not: visible ones were searched already, and hidden ones
        // must not answer. Other hidden widgets are still found.
        if (w == nullptr || w->isWindow() || IsPage(w, control)) {
            continue;
        }
        if (w->objectName() == id) {
            return w;
        }
        if (QWidget* found = FindOwn(w, control, id)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

QWidget* FindControlWidget(QWidget* control, const QString& id)
{
    // An empty id must be turned away here, since it would equal the name of any unnamed widget.
    if (control == nullptr || id.isEmpty()) {
        return nullptr;
    }
    QList<QWidget*> pages;
    VisiblePages(control, control, &pages);
    for (QWidget* page : pages) {
        // Direct children only: a deeper search could return a widget of a hidden nested page, or
        // one of a visible nested page that is in the list for itself.
        if (QWidget* found = page->findChild<QWidget*>(id, Qt::FindDirectChildrenOnly)) {
            return found;
        }
    }
    return FindOwn(control, control, id);
}

QJsonObject DumpWidgets(const QWidget* root)
{
    QJsonArray widgets;
    // A null root still gives a valid object, with an empty "widgets" array.
    if (root != nullptr) {
        Visit(root, root, &widgets);
    }
    return QJsonObject{{"widgets", widgets}};
}

bool WriteWidgetDump(const QWidget* root, const QString& path, std::string* error)
{
    const QByteArray json = QJsonDocument(DumpWidgets(root)).toJson(QJsonDocument::Indented);
    // The view points into json, which therefore has to live until the write returns.
    return zv7::win::WriteWholeFile(path.toStdString(), std::string_view(json.constData(), json.size()), error);
}

}  // namespace zv7::ui
