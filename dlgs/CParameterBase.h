// The page's side of a module's parameters: reads the DTM's parameter list
// into a pool the page shows and edits, fills combo boxes with choice texts
// and operation modes, reads the module type, bus address and name, and
// writes changed values back, one parameter per timer tick. What the user
// may edit beyond the DTM's read-only flags is the editing list's concern.
//
// Results of the status reads: 4 a complete list, 3 busy (the page asks
// again on its next tick), 2 failed or no list, 0 not ready. Write results:
// 0 one written, 1 refused, 2 nothing (more) to write, 3 call again.
#pragma once

#include <QPointer>
#include <QWidget>
#include <QString>

#include "common/helperclass/T_GITInterface.h"
#include "common/helperclass/T_Pool.h"
#include "dlgs/ChoiceList.h"
#include "dlgs/ReaderRecords.h"
#include "platform/fdt/IBRENK_Parameter.h"

class CParameterBase {
public:
    // Write results.
    static constexpr LONG Written = 0;
    static constexpr LONG Refused = 1;
    static constexpr LONG NothingToWrite = 2;
    static constexpr LONG CallAgain = 3;

    struct BusAddress {
        BYTE bReadOnly = 0;
        BYTE changed = 0;
        ULONG address = 0;
    };
    struct Name {
        BYTE bReadOnly = 0;
        QString name;
    };

    // The page's window, where combo boxes are found by id; it may come later.
    explicit CParameterBase(QWidget* window = nullptr);
    virtual ~CParameterBase();
    CParameterBase(const CParameterBase&) = delete;
    CParameterBase& operator=(const CParameterBase&) = delete;

    void SetWindow(QWidget* window) { m_window = window; }
    // Registers the DTM's parameter interface; false when it lacks it.
    bool Attach(IUnknown* dtm);

    LONG ReadParameters();
    // Names, tool tips and choice texts again (after a language change);
    // values and changed flags stay.
    LONG RefreshTexts();
    void FindLastChanged();
    LONG WriteNextChanged();

    // Appends the list's choices to the window's combo box with that id;
    // null without the combo box or after a failure.
    zv7::ui::CComboBox* FillChoiceCombo(ULONG choiceList, int controlId);
    bool GetChoiceText(ULONG choiceHandle, ULONG choiceList, QString& text);
    // The module's operation modes into the combo box, the current one
    // selected; false when the DTM cannot deliver the whole list.
    bool FillOperationModeCombo(zv7::ui::CComboBox* combo);

    bool ReadModuleText(QString& text);
    bool ReadModuleType(QString& text);
    bool ReadAddressAndName(BusAddress& address, Name& name);
    LONG WriteAddress();
    bool WriteName(const QString& text);
    bool SetOperatingMode(ULONG moduleId);

    // The state the page reads and sets.
    T_Pool<ULONG, T_ZV7_PARAMETER>& Parameters() { return m_parameters; }
    ChoicePool& Choices() { return m_choices; }
    // Combo index -> the operation mode's module id.
    T_Pool<ULONG, ULONG>& OperationModes() { return m_operationModes; }
    LONG CurrentOperationModeIndex() const { return m_currentOperationMode; }
    ULONG m_writePosition = 0;
    LONG LastChangedKey() const { return m_lastChanged; }
    BusAddress m_address;
    Name m_name;

private:
    CComPtr<IBRENK_Parameter> Interface() const { return m_parameter.Get(); }
    ChoiceCall GetChoiceCall() const;
    LONG WriteNext();

    T_Pool<ULONG, T_ZV7_PARAMETER> m_parameters;
    ChoicePool m_choices;
    T_Pool<ULONG, ULONG> m_operationModes;
    LONG m_currentOperationMode = -1;
    LONG m_lastChanged = -1;
    bool m_busy = false;
    T_GITInterface<IBRENK_Parameter> m_parameter;
    QPointer<QWidget> m_window;
};
