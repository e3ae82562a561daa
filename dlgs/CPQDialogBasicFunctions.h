// The link of a page (or of the frame control itself) to its DTM's
// properties interface: texts by id, the status record shown in the frame
// control's status bar, the data-set lock of the visible page, and the small
// widget helpers every page shares. The interface is registered once in the
// global interface table and fetched for every single call.
#pragma once

#include <QFont>
#include <QPoint>
#include <QString>

#include "common/helperclass/T_GITInterface.h"
#include "dlgs/IDialogTextSource.h"
#include "platform/fdt/IBRENK_Properties.h"

class CGUILangResources;
class QWidget;
namespace zv7::ui {
class CStatusBar;
}

class CPQDialogBasicFunctions : public IDialogTextSource {
public:
    // The parts of the frame control's status bar.
    static constexpr int PartConnection = 0;
    static constexpr int PartActivity = 1;
    static constexpr int PartFunction = 2;
    static constexpr int PartPendingWrite = 3;
    static constexpr int PartDataSet = 5;
    static constexpr int PartDiagnosis = 6;
    // Icon states of the parts (0 clears a part).
    static constexpr int StateActivity = 4;
    static constexpr int StatePendingWrite = 9;
    static constexpr int StateDataSetInvalid = 11;
    static constexpr int StateCount = 16;
    // What UpdateStatusBar answers.
    static constexpr LONG StatusShown = 0;
    static constexpr LONG StatusReadFailed = 3;
    // "Reading from the device type manager failed."
    static constexpr LONG TextReadFailed = 30312;

    // None of the three is owned; the status bar may be missing.
    CPQDialogBasicFunctions(QWidget* owner, CGUILangResources* lang, zv7::ui::CStatusBar* statusBar = nullptr);
    ~CPQDialogBasicFunctions() override;
    CPQDialogBasicFunctions(const CPQDialogBasicFunctions&) = delete;
    CPQDialogBasicFunctions& operator=(const CPQDialogBasicFunctions&) = delete;

    // The function id of the page the frame control shows (the control's
    // own object only).
    LONG GetFunctionId() const { return m_functionId; }
    void SetFunctionId(LONG functionId) { m_functionId = functionId; }
    void SetStatusBar(zv7::ui::CStatusBar* statusBar) { m_statusBar = statusBar; }
    // The dialog whose controls SetItemText addresses (a page's window exists
    // only after the page object).
    void SetOwner(QWidget* owner) { m_owner = owner; }

    // Registers the DTM's properties interface (an earlier registration is
    // revoked first); false when the DTM lacks it.
    bool Attach(IUnknown* dtm);
    // Revokes the registration; true also when nothing was registered.
    bool Detach();
    bool LockDataSet();
    bool UnlockDataSet();
    // A page hidden: its lock released and its registration revoked; false
    // only when that threw.
    bool Release();

    // The DTM's text of the id; the text keeps what it held when the DTM
    // does not know the id or cannot be asked.
    void GetText(LONG id, CComBSTR& text) override;
    QString GetText(LONG id, const QString& fallback);

    // True when the DTM's central module is an Ethernet variant; false also
    // when it cannot be asked.
    bool IsEthernet();

    // Reads the status record for the function and shows it: StatusShown,
    // or StatusReadFailed (nothing changed) when it cannot be read.
    LONG UpdateStatusBar(LONG functionId);
    // True when the connection state is 0; also (with the message of
    // TextReadFailed) when the record cannot be read.
    bool IsPrimaryStateZero();
    // The blinking activity in part 1 and the stored states of parts 0, 2
    // and 6 again, with their tips in the current language.
    void ShowActivity();
    void SetStatusIcon(int part, int state);

    // The last status values shown.
    BYTE Activity() const { return m_activity; }
    bool StatusChanged() const { return m_changed != 0; }
    // Only the page that reads the changed flag resets it.
    void ResetStatusChanged() { m_changed = 0; }
    // The record's second byte was 1: the pages hand it on as their
    // modified flag.
    bool SelectSignals() const { return m_selectSignals != 0; }
    LONG FunctionState() const { return m_functionState; }
    LONG ConnectionState() const { return m_connectionState; }
    LONG DiagnosisState() const { return m_diagnosisState; }

    // A control of the owner by id; nothing happens without one.
    void SetItemText(int controlId, const QString& text);
    static void SetItemText(QWidget* widget, const QString& text);
    // The DTM's text of the id into the owner's control; a text the DTM
    // cannot give leaves the control's own text.
    void SetItemTextById(int controlId, LONG textId);
    // The fonts of titles (10 points), captions (8 points) and links.
    static QFont BoldFont(int points);
    static QFont LinkFont();
    // Compares an edit's text with the stored one (at most 101 characters
    // read). A text longer than the edit's limit minus 2 is cut to that
    // length and put back with the caret at its end (false); otherwise true
    // when unchanged, or false after the new text was stored.
    bool CheckEditText(QWidget* edit, QString& stored);
    // The pointer's position in the owner's coordinates.
    QPoint GetCursorPos() const;

    // The DTM's properties interface for one call; null when not attached.
    CComPtr<IBRENK_Properties> Properties() const;

private:
    bool ReadStatus(LONG functionId, T_IF_STATUS& status);
    void ShowConnection();
    void ShowFunction();
    void ShowDiagnosis();

    LONG m_functionId = 0;
    T_GITInterface<IBRENK_Properties> m_properties;
    zv7::ui::CStatusBar* m_statusBar;
    BYTE m_activity = 0;
    BYTE m_changed = 0;
    LONG m_functionState = 0;
    LONG m_connectionState = 0;
    LONG m_diagnosisState = 0;
    BYTE m_selectSignals = 0;
    QWidget* m_owner;
    // 1: the next activity icon is the first of the two.
    BYTE m_blink = 1;
    CGUILangResources* m_lang;
};
