/*
 * Shows the user interfaces of DTMs in Qt windows and drives them for the "open" command. Open
 * asks the DTM for a ProgID, makes the control, gives it a window and calls Init; Close calls
 * PrepareToRelease and takes control and window down again. What is open stands in one list,
 * looked up by invoke id. Requests coming from DTMs are posted to the core and carried out later,
 * not inside the DTM's call. RunOpenCommand sits on top: it opens, performs the actions, takes
 * picture and dump, closes, and judges whether an early close was wanted.
 */
#include "frame/CControlHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <sstream>

#include "frame/CFrameApplication.h"
#include "frame/CStepReasons.h"
#include "frame/CUserDialogWindow.h"
#include "frame/core/CFrameCore.h"
#include "frame/core/FrameDocuments.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/Com.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/fdt/IDtmActiveXInformation.h"
#include "platform/ui/CQtMessagePump.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/IWidgetControl.h"
#include "platform/ui/WidgetDump.h"
#include "platform/win/Files.h"
#include "platform/win/Path.h"

namespace zv7::frame {

namespace {

std::wstring Text(const CComBSTR& text)
{
    return text.m_str ? std::wstring(text.m_str, text.Length()) : L"";
}
QString ToQ(const std::wstring& text)
{
    return QString::fromStdWString(text);
}
QString ToQ(const std::string& text)
{
    return QString::fromUtf8(text.c_str());
}

// Invoke ids are compared without regard to case, so "ab-1" finds "AB-1".
bool SameId(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i]))
            return false;
    return true;
}

// The window a control lives in. Closing it by hand closes the control on
// the frame's way, after the handler returned.
class CHostWindow : public QWidget {
public:
    explicit CHostWindow(std::function<void()> onClose) : m_onClose(std::move(onClose)) { }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // Refusing the event keeps Qt from closing the window itself; it goes when the posted
        // Close has released the control.
        e->ignore();
        if (m_onClose)
            m_onClose();
    }

private:
    std::function<void()> m_onClose;
};

HRESULT CreateByProgId(const std::wstring& progId, IUnknown** control)
{
    CLSID clsid{};
    // Whatever the lookup failed with, the caller sees one code for a ProgID that leads to no
    // class.
    if (FAILED(CLSIDFromProgID(progId.c_str(), &clsid)))
        return REGDB_E_CLASSNOTREG;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(control));
}

// A click at a point of a widget, as the user's mouse gives it.
void ClickAt(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// Words of an action; quotes keep blanks together.
std::vector<std::string> Words(const std::string& action)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // Tells an empty quoted word from no word at all: "" yields an empty word, while two blanks in
    // a row yield nothing. A quote left open runs to the end of the action.
    bool any = false;
    for (char c : action) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

}  // namespace

// Held by shared_ptr so that posted work and the core's callbacks can keep weak pointers to it;
// once the host is gone they find nothing and do nothing.
struct CControlHost::Impl : std::enable_shared_from_this<Impl> {
    // One open user interface: the control, the top widget the control made, and the host window
    // around it.
    struct Hosted {
        std::wstring invokeId;
        std::wstring tag;
        long functionId = 0;
        CComPtr<IDtmActiveXControl> control;
        // A QPointer, because the control owns this widget and may delete it; the pointer then
        // turns null instead of dangling.
        QPointer<QWidget> top;
        std::unique_ptr<QWidget> window;
        // Run once at the start of Close, while control and window still stand, so that it can
        // still take a picture of them.
        std::function<void()> beforeClose;
    };

    std::shared_ptr<CFrameCore> core;
    bool windows = false;
    bool noUi = false;
    ControlFactory factory;
    // Main thread only.
    std::vector<std::unique_ptr<Hosted>> open;
    bool closing = false;

    Hosted* Find(const std::wstring& invokeId) const
    {
        for (const auto& hosted : open)
            if (SameId(hosted->invokeId, invokeId))
                return hosted.get();
        return nullptr;
    }

    void PostClose(const std::wstring& invokeId)
    {
        // Posted rather than done at once: the request can come from the window's own close event,
        // and Close deletes that window.
        std::weak_ptr<Impl> weak = shared_from_this();
        core->Post([weak, invokeId] {
            if (auto self = weak.lock())
                self->Close(invokeId);
        });
    }

    bool PostOpen(const std::wstring& tag, const std::wstring& functionCall)
    {
        // Turns down requests made by DTMs; Open called through the host does not look at noUi.
        if (noUi)
            return false;
        const auto functionId = ReadFunctionCallId(functionCall);
        if (!functionId || !core->Node(tag))
            return false;
        std::weak_ptr<Impl> weak = shared_from_this();
        // The DTM has been told true by the time this runs, so a failure can no longer be returned
        // to it and goes to the recorder as a warning.
        core->Post([weak, tag, id = *functionId] {
            auto self = weak.lock();
            if (!self)
                return;
            std::wstring invokeId;
            std::string error;
            if (self->Open(tag, id, invokeId, error) != EXIT_DONE)
                self->core->Recorder().Warning(Narrow(tag), error);
        });
        return true;
    }

    // Fills invokeId on success alone and error on failure. A tag without a DTM in the project
    // gives EXIT_USAGE; what fails later, on the side of the DTM or its control, gives EXIT_DTM.
    int Open(const std::wstring& tag, long functionId, std::wstring& invokeId, std::string& error)
    {
        const std::string where = "function " + std::to_string(functionId) + " of " + Narrow(tag);
        auto node = core->Node(tag);
        if (!node || !node->dtm) {
            error = "open: \"" + Narrow(tag) + "\" is not in the project";
            return EXIT_USAGE;
        }
        CComQIPtr<IDtm> dtm(node->dtm);
        CComQIPtr<IDtmActiveXInformation> information(node->dtm);
        const std::wstring call = BuildFunctionCall(functionId);
        CComBSTR callText(call.c_str());
        CComBSTR progId;
        // Stays as the result when the DTM lacks IDtmActiveXInformation, so the record below shows
        // that case as well.
        HRESULT hr = E_NOINTERFACE;
        // An exception out of the DTM is turned into E_UNEXPECTED here, as around Init and
        // PrepareToRelease, and so ends as a recorded result instead of ending the frame.
        try {
            if (information)
                hr = information->GetActiveXProgId(callText, &progId);
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        core->RecordOut(tag, "IDtmActiveXInformation", "GetActiveXProgId",
                        {{"functionCall", Narrow(call)}, {"progId", Narrow(Text(progId))}}, hr);
        // Success codes other than S_OK, such as S_FALSE, also count as having no user interface.
        if (hr != S_OK || Text(progId).empty() || !dtm) {
            error = "open: " + where + " has no user interface";
            return EXIT_DTM;
        }
        // Qt needs its application object before the first widget, and the factory may already
        // make one.
        EnsureApplication(windows);

        auto hosted = std::make_unique<Hosted>();
        hosted->tag = tag;
        hosted->functionId = functionId;
        CComPtr<IUnknown> object;
        hr = factory(Text(progId), &object);
        CComQIPtr<IWidgetControl> widgetControl(object);
        hosted->control = CComQIPtr<IDtmActiveXControl>(object);
        core->RecordOut(tag, "IUnknown", "CreateControl", {{"progId", Narrow(Text(progId))}}, hr);
        if (FAILED(hr) || !widgetControl || !hosted->control) {
            // The ProgID is looked up again just to word the error: one message for a class that
            // is not registered, another for a control that is registered but cannot be made or
            // lacks an interface.
            CLSID clsid{};
            error = FAILED(CLSIDFromProgID(Text(progId).c_str(), &clsid))
                        ? "open: " + where + " needs a user interface: " +
                              CStepReasons::NotRegistered(Narrow(Text(progId)), "user interface")
                        : "open: the user interface \"" + Narrow(Text(progId)) + "\" of " + where + " cannot be made";
            return EXIT_DTM;
        }
        // The window exists and has the control's natural size before Init.
        const std::wstring id = core->NewInvokeId(tag);
        hosted->invokeId = id;
        std::weak_ptr<Impl> weak = shared_from_this();
        // The window keeps the id, not a pointer to its entry: by the time the posted close runs,
        // the entry may be gone, and a lookup by id notices that.
        hosted->window = std::make_unique<CHostWindow>([weak, id] {
            if (auto self = weak.lock())
                self->PostClose(id);
        });
        hosted->window->setWindowTitle(ToQ(tag) + QStringLiteral(" - ") + QString::number(functionId));
        QWidget* top = nullptr;
        hr = widgetControl->CreateControlWindow(hosted->window.get(), &top);
        if (FAILED(hr) || top == nullptr) {
            core->RecordOut(tag, "IWidgetControl", "CreateControlWindow", {}, hr);
            error = "open: the user interface of " + where + " has no window";
            return EXIT_DTM;
        }
        hosted->top = top;
        top->setParent(hosted->window.get());
        top->move(0, 0);
        // Sized from the control's own widget, so the control is shown whole and without a margin.
        hosted->window->resize(top->size());
        top->show();
        hosted->window->show();

        bool granted = false;
        CComBSTR idText(id.c_str());
        VARIANT_BOOL result = VARIANT_FALSE;
        try {
            hr = hosted->control->Init(idText, callText, dtm, &result);
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        core->RecordOut(tag, "IDtmActiveXControl", "Init",
                        {{"invokeId", Narrow(id)}, {"functionId", std::to_string(functionId)}}, hr,
                        static_cast<int>(result));
        // Both answers must agree: S_OK together with VARIANT_FALSE is a refusal, just like a
        // failure code.
        granted = hr == S_OK && result != VARIANT_FALSE;
        // Listed before the answer is judged, because Close finds its entry in the list. A control
        // that refused Init thus still gets PrepareToRelease and the usual teardown. From here on
        // hosted is empty.
        open.push_back(std::move(hosted));
        if (!granted) {
            Close(id);
            error = "open: the user interface of " + where + " did not start";
            return EXIT_DTM;
        }
        invokeId = id;
        return EXIT_DONE;
    }

    bool Close(const std::wstring& invokeId)
    {
        if (Hosted* closing = Find(invokeId); closing != nullptr && closing->beforeClose) {
            // Moved out and cleared before the call, so a close of the same id from inside the
            // callback does not run it a second time.
            const std::function<void()> run = std::move(closing->beforeClose);
            closing->beforeClose = nullptr;
            run();
        }
        // Searched afresh instead of using the pointer found above, since the callback may have
        // closed this entry or changed the list.
        auto it = std::find_if(open.begin(), open.end(),
                               [&](const auto& hosted) { return SameId(hosted->invokeId, invokeId); });
        // A second close of the same id ends here with a warning and false; it does no harm to the
        // other entries.
        if (it == open.end()) {
            core->Recorder().Warning(Narrow(core->TagOfInvokeId(invokeId)),
                                     "close of a user interface that is not open: " + Narrow(invokeId));
            return false;
        }
        // Out of the list first: a close requested from inside the
        // control's PrepareToRelease finds nothing to close again.
        std::unique_ptr<Hosted> hosted = std::move(*it);
        // The local pointer now owns the entry and keeps it alive through the rest of the
        // teardown.
        open.erase(it);
        VARIANT_BOOL result = VARIANT_FALSE;
        HRESULT hr = E_FAIL;
        try {
            hr = hosted->control->PrepareToRelease(&result);
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        core->RecordOut(hosted->tag, "IDtmActiveXControl", "PrepareToRelease", {{"invokeId", Narrow(hosted->invokeId)}},
                        hr, static_cast<int>(result));
        // The control goes before its window; its top widget is its own.
        if (hosted->top)
            hosted->top->hide();
        // Taken out of the host window, because a Qt parent deletes its children and this widget
        // belongs to the control. The pointer is tested again in case hiding it made it go away.
        if (hosted->top)
            hosted->top->setParent(nullptr);
        hosted->control.Release();
        core->RecordOut(hosted->tag, "IUnknown", "ReleaseControl", {{"invokeId", Narrow(hosted->invokeId)}}, S_OK);
        hosted->window->hide();
        hosted->window.reset();
        return true;
    }

    void CloseAll()
    {
        // Starts from the front each time instead of iterating, because Close erases from the list
        // it would be walking through.
        while (!open.empty())
            Close(open.front()->invokeId);
    }
};

void CControlHost::EnsureApplication(bool windows)
{
    // An application made earlier is kept, so the windows flag has an effect on the first call
    // alone.
    if (QApplication::instance() != nullptr)
        return;
    // Has to be set before the application is constructed, as Qt picks its platform plugin there.
    // Offscreen lets controls be drawn without a desktop.
    if (!windows)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and uses argv later on, so neither may be a local
    // that ends with this call.
    static int argc = 1;
    static char name[] = "zv7frame";
    static char* argv[] = {name, nullptr};
    // Both live until the process ends: controls of libraries may still
    // hold widgets when the frame's objects go.
    static QApplication* application = new QApplication(argc, argv);
    static zv7::ui::CQtMessagePump* pump = new zv7::ui::CQtMessagePump();
    (void)application;
    pump->Install();
}

CControlHost::CControlHost(std::shared_ptr<CFrameCore> core, bool windows, bool noUi, ControlFactory factory)
    : m(std::make_shared<Impl>())
{
    m->core = std::move(core);
    m->windows = windows;
    m->noUi = noUi;
    // Without a factory from the caller, controls are made through COM by their ProgID.
    m->factory = factory ? std::move(factory) : ControlFactory(CreateByProgId);
    if (windows) {
        // The user answers the DTMs' questions; the application is made
        // here, on the main thread, before any DTM asks from another one.
        EnsureApplication(true);
        m->core->DialogRules().SetAsker([](const UserMessage& message) { return AskUserInWindow(message); });
        // File dialogs show to the user unless the frame installed answers
        // given in advance (which then fall back as they were told).
        static zv7::ui::CQtFileDialogProvider userFiles;
        // Setting a provider returns the one before it, so this swap is also the test: if there
        // was one, it is put straight back.
        if (auto* previous = zv7::ui::SetFileDialogProvider(&userFiles))
            zv7::ui::SetFileDialogProvider(previous);
    }
    // A strong pointer here would close a circle, since Impl owns the core and the core would own
    // Impl through these callbacks; neither would then be freed.
    std::weak_ptr<Impl> weak = m;
    m->core->SetGuiRequests({[weak](const std::wstring& tag, const std::wstring& call) {
                                 auto self = weak.lock();
                                 return self && self->PostOpen(tag, call);
                             },
                             [weak](const std::wstring& invokeId) {
                                 if (auto self = weak.lock())
                                     self->PostClose(invokeId);
                             }});
}

CControlHost::~CControlHost()
{
    // Taken away before the closing starts, so a DTM that asks for another user interface while
    // its control is released no longer reaches this host.
    m->core->SetGuiRequests({});
    if (m->windows)
        m->core->DialogRules().SetAsker({});
    m->CloseAll();
}

int CControlHost::Open(const std::wstring& tag, long functionId, std::wstring& invokeId, std::string& error)
{
    return m->Open(tag, functionId, invokeId, error);
}

bool CControlHost::Close(const std::wstring& invokeId)
{
    return m->Close(invokeId);
}
void CControlHost::CloseAll()
{
    m->CloseAll();
}

std::vector<std::wstring> CControlHost::OpenInvokeIds() const
{
    std::vector<std::wstring> ids;
    for (const auto& hosted : m->open)
        ids.push_back(hosted->invokeId);
    return ids;
}

std::uint64_t CControlHost::RecordPosition() const
{
    return m->core->Recorder().LastSeq();
}

std::string CControlHost::MessageSince(const std::wstring& tag, std::uint64_t position) const
{
    std::string text;
    const FrameEventMatch match{"OnErrorMessage", Narrow(tag), {}};
    // Each search goes on from the sequence number of the last hit, so the loop ends with the text
    // of the latest message. Without a message the result is empty.
    for (auto found = m->core->Recorder().Find(match, position); found;
         found = m->core->Recorder().Find(match, found->seq))
        text = found->Arg("text");
    return text;
}

QWidget* CControlHost::Window(const std::wstring& invokeId) const
{
    auto* hosted = m->Find(invokeId);
    return hosted ? hosted->window.get() : nullptr;
}

QWidget* CControlHost::ControlWidget(const std::wstring& invokeId) const
{
    auto* hosted = m->Find(invokeId);
    return hosted ? hosted->top.data() : nullptr;
}

// Carries out one action on an open control. EXIT_USAGE means the action itself cannot be read,
// EXIT_EXPECTATION that it reads well but the widget, row, cell or entry it names is not there.
int CControlHost::Perform(const std::wstring& invokeId, const std::string& action, std::string& error)
{
    const std::vector<std::string> words = Words(action);
    if (words.empty()) {
        error = "empty action";
        return EXIT_USAGE;
    }
    const std::string& verb = words[0];
    if (verb == "pause" && words.size() == 1)
        return EXIT_DONE;
    struct Form {
        const char* verb;
        std::size_t words;
    };
    // The counts include the verb: "cell list 2 1" has four words, with row and column counted
    // from 0.
    static const Form forms[] = {{"click", 2}, {"cell", 4}, {"select", 3}, {"choose", 3}, {"type", 3}};
    const auto form = std::find_if(std::begin(forms), std::end(forms), [&](const Form& f) { return verb == f.verb; });
    // The text typed is the rest of the action, blanks and all.
    const bool typed = verb == "type" && words.size() > 3;
    if (form == std::end(forms) || (words.size() != form->words && !typed)) {
        error = "action \"" + action + "\" cannot be read";
        return EXIT_USAGE;
    }
    long row = 0;
    long column = 0;
    if ((verb == "cell" || verb == "select") && !ParseNumber(words[2], 0, 1000000, row)) {
        error = "action \"" + action + "\": no row";
        return EXIT_USAGE;
    }
    if (verb == "cell" && !ParseNumber(words[3], 0, 1000, column)) {
        error = "action \"" + action + "\": no column";
        return EXIT_USAGE;
    }
    QWidget* widget = zv7::ui::FindControlWidget(ControlWidget(invokeId), ToQ(words[1]));
    const auto missing = [&](const char* what) {
        error = "action \"" + action + "\": " + what;
        return EXIT_EXPECTATION;
    };
    if (widget == nullptr)
        return missing("no such widget");
    if (verb == "click") {
        // click() works wherever the button is drawn and does nothing on a disabled one. Other
        // widgets get a real mouse click in their middle.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->click();
        else
            ClickAt(widget, widget->rect().center());
        return EXIT_DONE;
    }
    if (verb == "cell" || verb == "select") {
        if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            // Trees offer their top-level rows to "select"; a "cell" action on a tree ends here
            // whatever its row.
            if (verb == "cell" || row >= tree->topLevelItemCount())
                return missing("no such row");
            tree->setCurrentItem(tree->topLevelItem(static_cast<int>(row)));
            return EXIT_DONE;
        }
        auto* list = qobject_cast<QTableWidget*>(widget);
        if (list == nullptr)
            return missing("not a list");
        // For "select" the column is still 0, so a table without columns is refused as well.
        if (row >= list->rowCount() || column >= list->columnCount())
            return missing("no such cell");
        if (verb == "select") {
            list->selectRow(static_cast<int>(row));
            return EXIT_DONE;
        }
        // A cell out of sight is scrolled to first, as the user would.
        list->scrollTo(list->model()->index(static_cast<int>(row), static_cast<int>(column)));
        QTableWidgetItem* item = list->item(static_cast<int>(row), static_cast<int>(column));
        // A cell that was not given an item has no item rectangle, so its place is worked out from
        // the model index.
        const QRect cell =
            item != nullptr ? list->visualItemRect(item)
                            : list->visualRect(list->model()->index(static_cast<int>(row), static_cast<int>(column)));
        // The rectangle is in viewport coordinates, and the viewport is also the widget that
        // receives a table's mouse events.
        ClickAt(list->viewport(), cell.center());
        return EXIT_DONE;
    }
    if (verb == "choose") {
        auto* combo = qobject_cast<QComboBox*>(widget);
        if (combo == nullptr)
            return missing("not a combo box");
        // By default findText wants the whole text in the same case, so "auto" does not find
        // "Automatic".
        const int index = combo->findText(ToQ(words[2]));
        if (index < 0)
            return missing("no such entry");
        combo->setCurrentIndex(index);
        // Qt sends activated for a user's choice, not for setCurrentIndex, so it is emitted by
        // hand; handlers listening to it would otherwise miss the change.
        emit combo->activated(index);
        return EXIT_DONE;
    }
    // type: the user's input replaces the text, then the focus leaves.
    if (qobject_cast<QLineEdit*>(widget) == nullptr && qobject_cast<QPlainTextEdit*>(widget) == nullptr)
        return missing("not an edit");
    // Sent directly to the widget, so its focus handlers run even when the window is not the
    // active one, as with the offscreen platform.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(widget, &focusIn);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->selectAll();
        // Deleting by key instead of setting the text makes the line edit report a user's edit,
        // which setText does not do.
        QTest::keyClick(widget, Qt::Key_Delete);
    } else {
        static_cast<QPlainTextEdit*>(widget)->selectAll();
        QTest::keyClick(widget, Qt::Key_Delete);
    }
    std::string text = words[2];
    // The words are joined by one blank: type edit a b types "a b". A run of several blanks is
    // kept inside quotes.
    for (std::size_t i = 3; i < words.size(); ++i)
        text += " " + words[i];
    QTest::keyClicks(widget, ToQ(text));
    // Controls that take over a value when the field is left do so on this event; without it the
    // typed text could stay unused.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(widget, &focusOut);
    return EXIT_DONE;
}

bool CControlHost::Grab(const std::wstring& invokeId, const std::wstring& png, std::string& error)
{
    QWidget* window = Window(invokeId);
    if (window == nullptr) {
        error = "the window is gone";
        return false;
    }
    // Encoded in memory, then written as every file is.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Covers the host window with the control in it, whereas Dump starts at the control's own top
    // widget.
    if (!buffer.open(QIODevice::WriteOnly) || !window->grab().save(&buffer, "PNG")) {
        error = "the picture cannot be encoded";
        return false;
    }
    return zv7::win::WriteWholeFile(zv7::win::ToNativePath(png), std::string_view(bytes.constData(), bytes.size()),
                                    &error);
}

bool CControlHost::Dump(const std::wstring& invokeId, const std::wstring& file, std::string& error)
{
    QWidget* top = ControlWidget(invokeId);
    if (top == nullptr) {
        error = "the control is gone";
        return false;
    }
    return zv7::ui::WriteWidgetDump(top, QString::fromStdString(zv7::win::ToNativePath(file)), &error);
}

void CControlHost::BeforeClose(const std::wstring& invokeId, std::function<void()> run)
{
    // A later callback replaces the earlier one, an empty one disarms it, and an id that is not
    // open is ignored.
    if (Impl::Hosted* hosted = m->Find(invokeId))
        hosted->beforeClose = std::move(run);
}

bool CControlHost::ShowsText(const std::wstring& invokeId, const std::string& id) const
{
    QWidget* widget = zv7::ui::FindControlWidget(ControlWidget(invokeId), ToQ(id));
    // Looks at labels and line edits; other widgets, and an id that finds none, count as showing
    // nothing. Text made of blanks counts as empty too.
    if (auto* label = qobject_cast<QLabel*>(widget))
        return !label->text().trimmed().isEmpty();
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return !line->text().trimmed().isEmpty();
    return false;
}

bool ParseOpenCommand(const std::vector<std::string>& words, FrameCommand& command, std::string& error)
{
    std::vector<std::string> positional;
    // Starts at 1 because the first word is the command itself.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool option = word == "--for" || word == "--grab" || word == "--dump" || word == "--do" ||
                            word == "--step" || word == "--until";
        // Checked once for the options that take a value, so the ++i in the branches below cannot
        // run past the end. The value is taken as it stands, even if it begins with two dashes.
        if (option && i + 1 >= words.size()) {
            error = "\"" + word + "\" needs a value";
            return false;
        }
        if (word == "--for") {
            if (!ParseNumber(words[++i], 0, 86400, command.openSeconds)) {
                error = "--for takes seconds";
                return false;
            }
        } else if (word == "--step") {
            if (!ParseNumber(words[++i], 1, 3600000, command.openStepMs)) {
                error = "--step takes milliseconds";
                return false;
            }
        } else if (word == "--grab") {
            command.grab = words[++i];
        } else if (word == "--dump") {
            command.dump = words[++i];
        } else if (word == "--until") {
            command.until = words[++i];
        } else if (word == "--do") {
            // May be given several times, and the actions keep their order; of the other options
            // the last one given counts.
            command.actions.push_back(words[++i]);
        } else if (word.rfind("--", 0) == 0) {
            error = "unknown option \"" + word + "\"" + kSeeHelp;
            return false;
        } else {
            positional.push_back(word);
        }
    }
    long id = 0;
    if (positional.size() != 2) {
        error = "\"open\" takes a tag and a function id";
        return false;
    }
    // Checked here for the error message; the id stays text in args, and RunOpenCommand reads it
    // again with the same range.
    if (!ParseNumber(positional[1], 0, 2147483647L, id)) {
        error = "\"" + positional[1] + "\" is no function id";
        return false;
    }
    command.args = positional;
    return true;
}

int RunOpenCommand(CControlHost& host, const FrameCommand& command,
                   const std::function<void(std::chrono::milliseconds, const std::function<bool()>&)>& wait,
                   std::string& error)
{
    long functionId = 0;
    // The result is not looked at, so the command must have passed ParseOpenCommand, which
    // guarantees two arguments and a readable id.
    ParseNumber(command.args[1], 0, 2147483647L, functionId);
    const std::wstring tag = Widen(command.args[0]);
    // Noted before Open, so a message the DTM sends while its control starts is found later, but
    // an older one is not.
    const std::uint64_t opening = host.RecordPosition();
    std::wstring invokeId;
    const int opened = host.Open(tag, functionId, invokeId, error);
    if (opened != EXIT_DONE)
        return opened;
    const auto gone = [&] { return host.Window(invokeId) == nullptr; };
    // The picture and the dump, at the end or just before a close that
    // follows the last action (an OK that writes and closes).
    bool taken = false;
    int result = EXIT_DONE;
    // Tries both files even if the first fails. taken records that this ran, not that it worked; a
    // failed write shows in result and error.
    const auto take = [&] {
        taken = true;
        std::string why;
        if (!command.grab.empty() && !host.Grab(invokeId, Widen(command.grab), why)) {
            error = "open: cannot write " + command.grab + ": " + why;
            result = EXIT_USAGE;
        }
        if (!command.dump.empty() && !host.Dump(invokeId, Widen(command.dump), why)) {
            error = "open: cannot write " + command.dump + ": " + why;
            result = EXIT_USAGE;
        }
    };
    // No close may run it once this function has returned.
    struct Disarm {
        CControlHost& host;
        const std::wstring& invokeId;
        // The armed callback refers to locals of this function, and a destructor covers each way
        // out of it.
        ~Disarm() { host.BeforeClose(invokeId, {}); }
    } disarm{host, invokeId};
    const std::chrono::milliseconds step(command.openStepMs);
    // A control that closes within a step of an action was closed by it; one
    // that closes while nobody acts, or with a message of its DTM, gave up.
    std::optional<std::chrono::steady_clock::time_point> acted;
    // Two steps, because a close may not be noticed until the wait after the action has ended:
    // with a step of 500 ms, a close seen up to 1000 ms after the action counts as its doing.
    // Before the first action the answer is false.
    const auto closedByAction = [&] { return acted && std::chrono::steady_clock::now() - *acted <= 2 * step; };
    bool byAction = false;
    for (std::size_t i = 0; i < command.actions.size(); ++i) {
        const std::string& action = command.actions[i];
        wait(step, gone);
        if (gone()) {
            byAction = closedByAction();
            break;
        }
        const std::vector<std::string> words = Words(action);
        // The last action may be an OK that closes the window, after which there is nothing left
        // to grab, so the picture is tied to the close beforehand. A final pause closes nothing
        // and is not armed.
        if (i + 1 == command.actions.size() && !words.empty() && words[0] != "pause")
            host.BeforeClose(invokeId, take);
        const int done = host.Perform(invokeId, action, error);
        if (done != EXIT_DONE) {
            // Disarmed first, so that a run whose action failed leaves no picture or dump behind
            // from this close.
            host.BeforeClose(invokeId, {});
            host.Close(invokeId);
            return done;
        }
        acted = std::chrono::steady_clock::now();
    }
    if (!gone()) {
        // Ends early when the window goes or when the widget named by --until shows text; if that
        // text does not come, the time simply runs out and the run goes on.
        wait(std::chrono::milliseconds(command.openSeconds * 1000),
             [&] { return gone() || (!command.until.empty() && host.ShowsText(invokeId, command.until)); });
        byAction = gone() && closedByAction();
    }
    if (gone()) {
        const std::string message = host.MessageSince(tag, opening);
        // Closed after the last action, with what was asked for taken.
        if (message.empty() && taken)
            return result;
        const bool nothingAsked = command.grab.empty() && command.dump.empty();
        // A message from the DTM makes the close a failure, and so does a close no action explains
        // or one that came before a requested file was taken. For example, if the first of two
        // actions closes the window, the run succeeds without --grab and --dump but fails with
        // either.
        if (!message.empty() || !byAction || !nothingAsked) {
            error = "open: the user interface of " + command.args[0] + " " + command.args[1] + " closed early" +
                    (message.empty() ? std::string() : ": " + message) +
                    (nothingAsked ? std::string() : "; nothing was grabbed or dumped");
            return EXIT_DTM;
        }
        return EXIT_DONE;
    }
    // Disarmed before the files are taken here, or the Close below would take them a second time.
    host.BeforeClose(invokeId, {});
    take();
    host.Close(invokeId);
    return result;
}

}  // namespace zv7::frame
