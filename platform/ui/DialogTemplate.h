// Dialogs are constant tables in the source of the page that shows them:
// one row per control with its id, kind, position and size in dialog units,
// style flags and resource text. One function builds the widgets of a table,
// so every page lays out alike and addresses its controls by id.
//
// Dialog units become pixels with the fixed base units 6 x 13 (the 8-point
// dialog font at 96 dpi): x px = dlu x 6 / 4, y px = dlu x 13 / 8, rounded
// down. Geometry never depends on the installed fonts.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <span>

class QWidget;

namespace zv7::ui {

enum class ControlKind {
    Static,  // QLabel
    GroupBox,  // QGroupBox
    Picture,  // CPicture; text: the library's SVG resource id
    PushButton,  // QPushButton
    CheckBox,  // QCheckBox
    RadioButton,  // QRadioButton
    Edit,  // CEdit, or CMultiLineEdit with Style::MultiLine
    ComboBox,  // CComboBox, a drop-down list; h is the dropped list's
    ListView,  // CListView, report style
    TreeView,  // CTreeView
    IpAddress,  // CIpAddress
};

namespace Style {
constexpr unsigned Hidden = 0x0001;
constexpr unsigned Disabled = 0x0002;
constexpr unsigned Right = 0x0004;  // text right-aligned
constexpr unsigned Center = 0x0008;  // text centred
constexpr unsigned Number = 0x0010;  // edit: digits only
constexpr unsigned ReadOnly = 0x0020;
constexpr unsigned MultiLine = 0x0040;  // edit: several lines, Return starts a line
constexpr unsigned Sorted = 0x0080;  // combo: entries in alphabetical order
constexpr unsigned Notify = 0x0100;  // picture, static: a click emits clicked
constexpr unsigned SingleSelection = 0x0200;
constexpr unsigned NoHeader = 0x0400;  // list view without column headers
constexpr unsigned NoScroll = 0x0800;
constexpr unsigned Border = 0x1000;
constexpr unsigned Title = 0x2000;  // bold 10 points: a page title
constexpr unsigned Caption = 0x4000;  // bold 8 points: a caption
constexpr unsigned Default = 0x8000;  // the default push button
}  // namespace Style

struct DialogItem {
    int id;  // negative: a control without id (no object name)
    ControlKind kind;
    int x, y, w, h;  // dialog units
    unsigned style;
    const char* text;  // UTF-8 resource text, may be null
};

struct DialogTemplate {
    int id;
    int width, height;  // dialog units
    std::span<const DialogItem> items;
};

// The property of every widget built from a table that names its dialog;
// the widget dump reads it.
inline constexpr char PageProperty[] = "zv7Page";
// The property of a page widget that holds its dialog id.
inline constexpr char DialogProperty[] = "zv7Dialog";

// The platform's one-line height of a drop-down combo box, in pixels.
constexpr int ComboBoxHeight = 21;

constexpr int DialogUnitsToPixelsX(int dlu)
{
    return dlu * 6 / 4;
}
constexpr int DialogUnitsToPixelsY(int dlu)
{
    return dlu * 13 / 8;
}
QRect DialogRectToPixels(int x, int y, int w, int h);

// The sans family of the dialogs: a face whose widths match the base units
// above when one is installed, else the system's default sans family.
QString DialogFontFamily();
// The dialogs' font at a point size (8 for the controls' text).
QFont DialogFont(int points = 8, bool bold = false);

// Turns page into the dialog: names it with the dialog id, sizes it to the
// dialog's natural size and creates one child per row, named with the
// row's decimal id. Gives the number of controls created.
int BuildDialog(const DialogTemplate& dialog, QWidget* page);
// A new page widget (a child of parent) built from the table.
QWidget* CreateDialog(const DialogTemplate& dialog, QWidget* parent);

// A control of the page by id: direct children only, so that a page never
// answers for a control of a page nested in it.
QWidget* DialogControl(const QWidget* page, int id);
template <class T>
T* DialogControlAs(const QWidget* page, int id)
{
    return dynamic_cast<T*>(DialogControl(page, id));
}

}  // namespace zv7::ui
