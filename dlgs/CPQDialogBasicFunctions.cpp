/*
 * Reaches the DTM's properties interface on behalf of a page or the frame control and turns its
 * status record into icons and tips. Attach registers the interface; the DTM calls then fetch it
 * through Properties(), and a missing interface, a failed call or an exception ends in a plain
 * failure answer. UpdateStatusBar stores the record's values and passes them to the Show methods,
 * which pick a row of Looks for SetStatusIcon; ShowActivity replays the stored values without
 * reading the record. Locking needs a registration, so Release unlocks before it detaches.
 */
#include "dlgs/CPQDialogBasicFunctions.h"

#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QWidget>

#include "common/fdthelperclass/CGUILangResources.h"
#include "platform/ui/BstrText.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CMultiLineEdit.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/DialogTemplate.h"

namespace {

// A row's index in Looks is the state number itself, so the rows cannot be moved without also
// changing the State constants and the offsets in the three functions below.
struct StatusLook {
    LONG textId;  // 0: no tip
    int iconId;  // 0: no icon
};

// The tip text and icon of every state a status-bar part can show. The
// activity state takes its second icon in turn.
constexpr StatusLook Looks[CPQDialogBasicFunctions::StateCount] = {
    {0, 0},       {30317, 306}, {30318, 307}, {30319, 308}, {30332, 354}, {30326, 310}, {30327, 311}, {30328, 312},
    {30329, 313}, {30315, 202}, {30316, 291}, {30331, 314}, {30333, 303}, {30334, 305}, {30335, 302}, {30336, 301},
};
// Takes turns with icon 354 of the activity row; SetStatusIcon swaps them.
constexpr int SecondActivityIcon = 355;

// Characters of an edit's text that CheckEditText reads at most.
constexpr int CheckedCharacters = 101;

// State of part 0 for connection states 0 to 2, of part 2 for function
// states 0 to 3, of part 6 for diagnosis states 0 to 4; 0 for a value
// outside the table (the part is then left as it was).
int ConnectionLook(LONG value)
{
    // Values 0 to 2 select rows 1 to 3, so 2 gives row 3 with icon 308. The answer -1 makes the
    // caller skip the part, whereas row 0 would clear it.
    return value >= 0 && value <= 2 ? 1 + static_cast<int>(value) : -1;
}
int FunctionLook(LONG value)
{
    // Values 0 to 3 select rows 5 to 8, so 3 gives row 8 with icon 313.
    return value >= 0 && value <= 3 ? 5 + static_cast<int>(value) : -1;
}
int DiagnosisLook(LONG value)
{
    // Diagnosis 0 has a look of its own: row 0, which clears icon and tip.
    if (value == 0)
        return 0;
    // Values 1 to 4 select rows 12 to 15, so 1 gives row 12 with icon 303; row 11 belongs to the
    // invalid data set.
    return value >= 1 && value <= 4 ? 11 + static_cast<int>(value) : -1;
}

}  // namespace

CPQDialogBasicFunctions::CPQDialogBasicFunctions(QWidget* owner, CGUILangResources* lang,
                                                 zv7::ui::CStatusBar* statusBar)
    : m_statusBar(statusBar), m_owner(owner), m_lang(lang)
{
}

CPQDialogBasicFunctions::~CPQDialogBasicFunctions()
{
    // An entry in the global interface table holds its interface until it is revoked, so it must
    // not outlive this object.
    m_properties.Revoke();
}

CComPtr<IBRENK_Properties> CPQDialogBasicFunctions::Properties() const
{
    return m_properties.Get();
}

bool CPQDialogBasicFunctions::Attach(IUnknown* dtm)
{
    try {
        return dtm != nullptr && m_properties.Register(dtm);
    } catch (...) {
        return false;
    }
}

bool CPQDialogBasicFunctions::Detach()
{
    try {
        return m_properties.Revoke();
    } catch (...) {
        return false;
    }
}

bool CPQDialogBasicFunctions::LockDataSet()
{
    try {
        CComPtr<IBRENK_Properties> properties = Properties();
        VARIANT_BOOL locked = VARIANT_FALSE;
        // S_OK tells that the call went through, the flag whether the lock was granted; both are
        // needed. VARIANT_TRUE is -1, hence the comparison with VARIANT_FALSE instead of 1.
        return properties && properties->lockDataSet(&locked) == S_OK && locked != VARIANT_FALSE;
    } catch (...) {
        return false;
    }
}

bool CPQDialogBasicFunctions::UnlockDataSet()
{
    try {
        CComPtr<IBRENK_Properties> properties = Properties();
        VARIANT_BOOL unlocked = VARIANT_FALSE;
        return properties && properties->unlockDataSet(&unlocked) == S_OK && unlocked != VARIANT_FALSE;
    } catch (...) {
        return false;
    }
}

void CPQDialogBasicFunctions::GetText(LONG id, CComBSTR& text)
{
    // Starts with a null text so that the free at the end is valid on every path, also after an
    // exception; SysFreeString ignores null.
    T_IF_TEXT record{0, nullptr};
    try {
        CComPtr<IBRENK_Properties> properties = Properties();
        if (properties && properties->getText(id, &record) == S_OK && record.status == 1 && record.text != nullptr)
            text = record.text;
    } catch (...) {
    }
    SysFreeString(record.text);
}

QString CPQDialogBasicFunctions::GetText(LONG id, const QString& fallback)
{
    // The fallback goes in first: the other GetText leaves its argument alone on failure, so the
    // fallback is what comes back then.
    CComBSTR text = zv7::ui::ToBstr(fallback);
    GetText(id, text);
    return zv7::ui::ToQString(text);
}

bool CPQDialogBasicFunctions::IsEthernet()
{
    try {
        CComPtr<IBRENK_Properties> properties = Properties();
        VARIANT_BOOL ethernet = VARIANT_FALSE;
        return properties && properties->isEthernet(&ethernet) == S_OK && ethernet != VARIANT_FALSE;
    } catch (...) {
        return false;
    }
}

bool CPQDialogBasicFunctions::ReadStatus(LONG functionId, T_IF_STATUS& status)
{
    CComPtr<IBRENK_Properties> properties = Properties();
    // Cleared before the call, so a failed read leaves no values of an earlier one. Exceptions
    // pass through to the callers, which both catch them.
    status = T_IF_STATUS{};
    return properties && properties->getStatus(functionId, &status) == S_OK;
}

LONG CPQDialogBasicFunctions::UpdateStatusBar(LONG functionId)
{
    try {
        T_IF_STATUS status;
        if (!ReadStatus(functionId, status))
            return StatusReadFailed;
        // Compared before the new value is stored. The flag stays set over later reads until
        // ResetStatusChanged; as the stored state starts at 0, a first read of 0 does not set it,
        // a first read of 2 does.
        if (status.connectionState != m_connectionState)
            m_changed = 1;
        m_connectionState = status.connectionState;
        ShowConnection();
        m_activity = status.changed;
        // A value other than 1 clears the part. While it stays 1, each update also moves the
        // blinking on by one icon.
        SetStatusIcon(PartActivity, m_activity == 1 ? StateActivity : 0);
        m_functionState = status.functionState;
        ShowFunction();
        m_diagnosisState = status.diagnosisState;
        ShowDiagnosis();
        m_selectSignals = status.flag2 == 1 ? 1 : 0;
        return StatusShown;
    } catch (...) {
        return StatusReadFailed;
    }
}

bool CPQDialogBasicFunctions::IsPrimaryStateZero()
{
    try {
        // Read into a local record, so the stored states and the status bar stay as they are.
        T_IF_STATUS status;
        if (ReadStatus(m_functionId, status))
            return status.connectionState == 0;
    } catch (...) {
    }
    // A separate block: when the message itself throws, the answer is still true.
    try {
        if (m_lang != nullptr)
            m_lang->ShowMessage(zv7::ui::ToBstr(GetText(TextReadFailed, QString())));
    } catch (...) {
    }
    return true;
}

void CPQDialogBasicFunctions::ShowConnection()
{
    const int state = ConnectionLook(m_connectionState);
    if (state >= 0)
        SetStatusIcon(PartConnection, state);
}

void CPQDialogBasicFunctions::ShowFunction()
{
    const int state = FunctionLook(m_functionState);
    if (state >= 0)
        SetStatusIcon(PartFunction, state);
}

void CPQDialogBasicFunctions::ShowDiagnosis()
{
    const int state = DiagnosisLook(m_diagnosisState);
    if (state >= 0)
        SetStatusIcon(PartDiagnosis, state);
}

void CPQDialogBasicFunctions::ShowActivity()
{
    try {
        // Set whatever the last record said; the next successful UpdateStatusBar overwrites it.
        m_activity = 1;
        SetStatusIcon(PartActivity, StateActivity);
        ShowFunction();
        ShowConnection();
        ShowDiagnosis();
    } catch (...) {
    }
}

void CPQDialogBasicFunctions::SetStatusIcon(int part, int state)
{
    if (m_statusBar == nullptr || state < 0 || state >= StateCount)
        return;
    try {
        const StatusLook& look = Looks[state];
        int icon = look.iconId;
        if (state == StateActivity) {
            // With m_blink starting at 1 the sequence is 354, 355, 354 and so on. The flag moves
            // for this state alone, so other parts do not disturb the rhythm.
            icon = m_blink != 0 ? look.iconId : SecondActivityIcon;
            m_blink = m_blink != 0 ? 0 : 1;
        }
        // Asked from the DTM on every call, which is how a tip follows a language change.
        const QString tip = look.textId != 0 ? GetText(look.textId, QString()) : QString();
        const QIcon image = icon != 0 ? QIcon(QStringLiteral(":/%1.svg").arg(icon)) : QIcon();
        m_statusBar->SetPartIcon(part, icon, image);
        m_statusBar->SetPartTip(part, tip);
    } catch (...) {
    }
}

void CPQDialogBasicFunctions::SetItemText(int controlId, const QString& text)
{
    if (m_owner != nullptr)
        SetItemText(zv7::ui::DialogControl(m_owner, controlId), text);
}

void CPQDialogBasicFunctions::SetItemText(QWidget* widget, const QString& text)
{
    // CEdit and CMultiLineEdit are tried before QLineEdit so that they get their own SetText. A
    // null widget fails every cast and falls through without effect.
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* edit = qobject_cast<zv7::ui::CEdit*>(widget))
        edit->SetText(text);
    else if (auto* multi = qobject_cast<zv7::ui::CMultiLineEdit*>(widget))
        multi->SetText(text);
    else if (auto* line = qobject_cast<QLineEdit*>(widget))
        line->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(text);
    else if (widget != nullptr)
        widget->setWindowTitle(text);
}

void CPQDialogBasicFunctions::SetItemTextById(int controlId, LONG textId)
{
    QWidget* widget = m_owner != nullptr ? zv7::ui::DialogControl(m_owner, controlId) : nullptr;
    if (widget == nullptr)
        return;
    // Starts null and stays null when the DTM gives no text; that is how the test below tells a
    // failure apart.
    CComBSTR text;
    GetText(textId, text);
    if (text.m_str != nullptr)
        SetItemText(widget, zv7::ui::ToQString(text));
}

QFont CPQDialogBasicFunctions::BoldFont(int points)
{
    return zv7::ui::DialogFont(points, true);
}

QFont CPQDialogBasicFunctions::LinkFont()
{
    QFont font = zv7::ui::DialogFont(8);
    font.setUnderline(true);
    return font;
}

bool CPQDialogBasicFunctions::CheckEditText(QWidget* edit, QString& stored)
{
    try {
        auto* line = qobject_cast<zv7::ui::CEdit*>(edit);
        auto* multi = qobject_cast<zv7::ui::CMultiLineEdit*>(edit);
        if (line == nullptr && multi == nullptr)
            return false;
        // Characters after the 101st take no part in the comparison, so a change there goes
        // unnoticed. With a limit of 103 or more nothing is cut below, since 101 is not greater
        // than 101.
        const QString text = (line != nullptr ? line->Text() : multi->Text()).left(CheckedCharacters);
        const int limit = line != nullptr ? line->Limit() : multi->Limit();
        // A limit of 20 allows 18 characters: a text of 19 is cut to 18 and stored stays
        // untouched, so the next call compares the cut text. A limit of 0 or less means no
        // cutting; a limit of 1 would give -1, which is raised to 0.
        if (limit > 0 && text.size() > limit - 2) {
            const QString cut = text.left(std::max(0, limit - 2));
            if (line != nullptr) {
                line->SetText(cut);
                line->setCursorPosition(static_cast<int>(cut.size()));
            } else {
                multi->SetText(cut);
                multi->moveCursor(QTextCursor::End);
            }
            return false;
        }
        if (text == stored)
            return true;
        stored = text;
        return false;
    } catch (...) {
        return false;
    }
}

QPoint CPQDialogBasicFunctions::GetCursorPos() const
{
    return m_owner != nullptr ? m_owner->mapFromGlobal(QCursor::pos()) : QPoint();
}

bool CPQDialogBasicFunctions::Release()
{
    try {
        // The unlock travels through the registered interface, so it has to come before Detach.
        // Their results are dropped: a refused unlock does not keep the registration alive.
        UnlockDataSet();
        Detach();
        return true;
    } catch (...) {
        return false;
    }
}
