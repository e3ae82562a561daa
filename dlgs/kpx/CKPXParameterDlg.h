// The central module's parameter page: its bus address (a number on
// PROFIBUS, an IP address on Ethernet, which the user may change), its
// name, its operating mode and the list of its parameters. Changed values
// carry a marker until OK or Apply writes them, one parameter per tick,
// then the address. The page reads everything anew whenever the DTM's
// connection state changes, and names its function 1002 online, 1003
// offline.
#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "dlgs/CEditUndoRedo.h"
#include "dlgs/CListPara.h"
#include "dlgs/CPQPageBase.h"
#include "dlgs/CParameterBase.h"

namespace zv7::ui {
class CEdit;
class CIpAddress;
class CPicture;
class CStatusBar;
}  // namespace zv7::ui

class CKPXParameterDlg : public CPQPageBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 360;
    static constexpr int AddressTextId = 237;
    static constexpr int AddressId = 423;
    static constexpr int AddressMarkerId = 279;
    static constexpr int NameMarkerId = 278;
    static constexpr int NameId = 275;
    static constexpr int ModeTextId = 239;
    static constexpr int ListId = 219;
    static constexpr int ComboId = 277;
    static constexpr int CellEditId = 276;
    static constexpr int TipAnchorId = 412;
    // The name field holds 99 characters, all of which are written: the
    // edit's limit less the two CheckEditText keeps free.
    static constexpr int NameLimit = 101;
    static constexpr int NameMax = NameLimit - 2;
    // The function ids of the page online and offline.
    static constexpr LONG OnlineFunction = 1002;
    static constexpr LONG OfflineFunction = 1003;

    enum State : LONG {
        StateReadHeader = 0,
        StateIdle = 1,
        StateReadList = 2,
        StateWriteList = 3,
        StateRenewTexts = 4,
        StateWriteAddress = 11,
        // The name write was refused: the next tick tells the frame.
        StateNameRefused = 12,
    };

    CKPXParameterDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    bool Activate() override;
    bool Deactivate() override;
    void Refresh() override;
    void Undo() override;
    void Redo() override;

    // functionId: the frame control's current function, which the page
    // switches between 1002 and 1003.
    LONG CyclicRead(LONG* functionId, BYTE* changed);
    void Resize(int width, int height);
    // OK and Apply: false when nothing is left to write.
    bool StartWrite();
    QString GetCellToolTip(int row, int column);

    // The user's actions on the page's controls.
    void OnListClick(int row, int column);
    void OnComboSelChange();
    void OnEditKillFocus();
    void OnEditChange();
    void OnAddressChange();
    void OnNameChange();

    bool IsChanged() const { return m_changed; }
    CParameterBase& Reader() { return m_reader; }
    CListPara* List() const { return m_list.get(); }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override;

private:
    bool ReadAddressAndName();
    bool ReadModuleText();
    void ShowParameters();
    bool WriteNameIfChanged();
    void EndCellEdit();
    void MarkChanged();
    // Drops what the user changed: the values read next replace it.
    void DropChanges();
    LONG ReadListStep(LONG status);
    void ShowMarker(int id, bool show);

    bool m_initialised = false;
    CParameterBase m_reader;
    std::unique_ptr<CListPara> m_list;
    std::unique_ptr<CEditUndoRedo> m_nameUndo;
    std::unique_ptr<CEditUndoRedo> m_cellUndo;
    bool m_nameFocused = false;
    QString m_storedName;
    QPointer<zv7::ui::CEdit> m_name;
    QPointer<zv7::ui::CEdit> m_cellEdit;
    QPointer<zv7::ui::CIpAddress> m_address;
    bool m_changed = false;
    // A language change during a write walk renews the texts after it.
    bool m_renewAfterWrite = false;
};
