/*
 * Exchanges parameters, choice lists, operating modes, the bus address and the name with the DTM
 * through IBRENK_Parameter, which is fetched anew for each request. Attach comes first, because
 * without an interface the requests end in a failure value. ReadParameters fills m_parameters,
 * which RefreshTexts then updates in place. To save changes, FindLastChanged sets the end of the
 * run and repeated WriteNextChanged calls work towards it, at most one parameter per call.
 */
#include "dlgs/CParameterBase.h"

#include <QWidget>

#include "platform/ui/BstrText.h"
#include "platform/ui/CComboBox.h"

using zv7::ui::ToBstr;
using zv7::ui::ToQString;

namespace {

// Owns the two strings the DTM allocates for one record. Copying is deleted because two
// destructors would free the same strings. Declared inside a loop body, it releases its strings at
// the end of each round, and SysFreeString accepts the null pointers of a record that was never
// filled.
struct ReceivedOperationMode {
    T_IF_OPERATION_MODE r{0, nullptr, nullptr, 0, 0};
    ReceivedOperationMode() = default;
    ~ReceivedOperationMode()
    {
        SysFreeString(r.subFamily);
        SysFreeString(r.typeNumber);
    }
    ReceivedOperationMode(const ReceivedOperationMode&) = delete;
    ReceivedOperationMode& operator=(const ReceivedOperationMode&) = delete;
};

}  // namespace

CParameterBase::CParameterBase(QWidget* window) : m_window(window) { }

CParameterBase::~CParameterBase()
{
    // An exception leaving a destructor would end the program, so a failing Revoke is dropped.
    try {
        m_parameter.Revoke();
    } catch (...) {
    }
}

bool CParameterBase::Attach(IUnknown* dtm)
{
    try {
        return dtm != nullptr && m_parameter.Register(dtm);
    } catch (...) {
        return false;
    }
}

ChoiceCall CParameterBase::GetChoiceCall() const
{
    // The callable captures this and therefore must not outlive the object.
    return [this](BYTE first, LONG list, T_IF_CHOICE* choice, LONG* status) {
        CComPtr<IBRENK_Parameter> parameter = Interface();
        return parameter ? parameter->getChoice(first, list, choice, status) : E_NOINTERFACE;
    };
}

// Reads the list from its start and stores the records under the keys 0, 1, 2 and so on, since
// each takes the current count as its key. The first status that is not Record ends the loop and
// is returned, be it the end of the list or a wait. As the list is emptied on entry, a repeated
// call starts over and drops unsaved changes.
LONG CParameterBase::ReadParameters()
{
    try {
        m_parameters.RemoveAll();
        LONG status = ReadStatus::Failed;
        BYTE first = 1;
        for (;;) {
            CComPtr<IBRENK_Parameter> parameter = Interface();
            ReceivedParameter record;
            if (!parameter || parameter->getParameter(0, first, &record.r, &status) != S_OK)
                return status;
            // Only the first request carries 1, which starts the list; the following ones continue
            // it.
            first = 0;
            if (status != ReadStatus::Record)
                return status;
            m_parameters.Add(m_parameters.GetCount(), ToParameter(record.r));
        }
    } catch (...) {
        return ReadStatus::Busy;
    }
}

// Walks the DTM's list again and matches records to stored entries by position alone, so it relies
// on the order ReadParameters saw. Only the name, the tool tip and the text of a valid choice are
// replaced; the values and change marks the user made stay.
LONG CParameterBase::RefreshTexts()
{
    try {
        ULONG position = 0;
        BYTE first = 1;
        LONG status = ReadStatus::Failed;
        for (;;) {
            CComPtr<IBRENK_Parameter> parameter = Interface();
            ReceivedParameter record;
            if (!parameter || parameter->getParameter(0, first, &record.r, &status) != S_OK)
                return status;
            first = 0;
            if (status != ReadStatus::Record)
                return status;
            T_ZV7_PARAMETER entry;
            m_parameters.Get(position, &entry);
            entry.name = ToQString(record.r.name);
            entry.tooltip = ToQString(record.r.tooltip);
            if (entry.value.choice.bValid == 1)
                GetChoiceText(entry.value.choice.uCurrentChoiceHandle, entry.value.choice.uChoicelistHandle,
                              entry.value.choice.currentChoiceString);
            m_parameters.Set(position, entry);
            ++position;
        }
    } catch (...) {
        return ReadStatus::Busy;
    }
}

// Leaves the key of the last marked entry in m_lastChanged, or -1 when none is marked. WriteNext
// needs it to stop and to tell the DTM which value is the last, so it has to be current before a
// write run.
void CParameterBase::FindLastChanged()
{
    m_lastChanged = -1;
    ULONG key = 0;
    T_ZV7_PARAMETER entry;
    for (bool more = m_parameters.GetNextByKey(false, &key, &entry); more;
         more = m_parameters.GetNextByKey(true, &key, &entry))
        if (entry.changed)
            m_lastChanged = static_cast<LONG>(key);
}

LONG CParameterBase::WriteNextChanged()
{
    // A call that arrives while another is still inside WriteNext is turned away, so both cannot
    // work on the same m_writePosition. The flag is reset after the catch, so an exception does
    // not block later calls.
    if (m_busy)
        return CallAgain;
    m_busy = true;
    LONG result = CallAgain;
    try {
        result = WriteNext();
    } catch (...) {
        result = CallAgain;
    }
    m_busy = false;
    return result;
}

// Does one step of the run. With entries 2 and 5 marked and m_writePosition at 0, two calls skip
// entries 0 and 1, the third sends entry 2 with last 0, two more skip 3 and 4, and the next sends
// 5 with last 1. The position is then 6, past m_lastChanged, and the call after that returns
// NothingToWrite.
LONG CParameterBase::WriteNext()
{
    if (m_lastChanged == -1 || m_writePosition > static_cast<ULONG>(m_lastChanged))
        return NothingToWrite;
    T_ZV7_PARAMETER entry;
    if (!m_parameters.Get(m_writePosition, &entry))
        return CallAgain;
    // A parameter the DTM will not take ends the run; the page shows it as
    // read-only and the user's other changes stay marked.
    if (entry.bReadOnly)
        return NothingToWrite;
    if (!entry.changed) {
        ++m_writePosition;
        return CallAgain;
    }
    const BYTE last = m_writePosition == static_cast<ULONG>(m_lastChanged) ? 1 : 0;
    OutgoingParameterValue value(entry.value);
    LONG status = ReadStatus::Failed;
    CComPtr<IBRENK_Parameter> parameter = Interface();
    if (!parameter || parameter->setParameter(last, value.r, &status) != S_OK)
        return Refused;
    // The mark goes and the position advances only once the DTM has taken the value. After Busy
    // both stay as they are, so the next call offers the same parameter again.
    if (status == ReadStatus::Record) {
        entry.changed = 0;
        m_parameters.Set(m_writePosition, entry);
        ++m_writePosition;
        return Written;
    }
    return status == ReadStatus::Busy ? CallAgain : Refused;
}

zv7::ui::CComboBox* CParameterBase::FillChoiceCombo(ULONG choiceList, int controlId)
{
    try {
        zv7::ui::CComboBox* combo = FindComboBox(m_window, controlId);
        FillChoices(GetChoiceCall(), choiceList, combo, m_choices);
        return combo;
    } catch (...) {
        return nullptr;
    }
}

bool CParameterBase::GetChoiceText(ULONG choiceHandle, ULONG choiceList, QString& text)
{
    try {
        return FindChoiceText(GetChoiceCall(), choiceHandle, choiceList, text);
    } catch (...) {
        return false;
    }
}

// Lists the modes and notes the current one; with a null combo it still fills m_operationModes and
// m_currentOperationMode. It returns true only when the DTM reports the end of the list.
bool CParameterBase::FillOperationModeCombo(zv7::ui::CComboBox* combo)
{
    try {
        if (combo != nullptr)
            combo->clear();
        BYTE first = 1;
        ULONG index = 0;
        int selected = -1;
        int again = 0;
        for (;;) {
            CComPtr<IBRENK_Parameter> parameter = Interface();
            ReceivedOperationMode entry;
            LONG status = ReadStatus::Failed;
            if (!parameter || parameter->getOperationMode(first, &entry.r, &status) != S_OK)
                return false;
            if (status == ReadStatus::End)
                return true;
            if (status == ReadStatus::Busy) {
                // first and index are unchanged here, so the retry asks for the same entry. The
                // counter is not reset between entries: the limit applies to the whole call.
                if (++again >= AgainAtOnceLimit)
                    return false;
                continue;
            }
            if (status != ReadStatus::Record)
                return false;
            // The key equals the combo's row, as the combo was cleared and gains one row per
            // record, so a selected row leads to its module id.
            m_operationModes.Add(index, static_cast<ULONG>(entry.r.moduleId));
            if (entry.r.moduleId == entry.r.currentModuleId) {
                selected = static_cast<int>(index);
                m_currentOperationMode = static_cast<LONG>(index);
            }
            if (combo != nullptr) {
                combo->addItem(QString::number(entry.r.mode) + QStringLiteral(" - ") + ToQString(entry.r.subFamily));
                // Only the current mode is selected, never the first by default.
                combo->SetCurSel(selected);
            }
            first = 0;
            ++index;
        }
    } catch (...) {
        return false;
    }
}

// Asks for the first entry only. An empty list also counts as success and leaves text untouched.
bool CParameterBase::ReadModuleText(QString& text)
{
    try {
        CComPtr<IBRENK_Parameter> parameter = Interface();
        ReceivedOperationMode entry;
        LONG status = ReadStatus::Failed;
        if (!parameter || parameter->getOperationMode(1, &entry.r, &status) != S_OK)
            return false;
        if (status == ReadStatus::Record)
            text = ToQString(entry.r.subFamily);
        return status == ReadStatus::Record || status == ReadStatus::End;
    } catch (...) {
        return false;
    }
}

bool CParameterBase::ReadModuleType(QString& text)
{
    try {
        CComPtr<IBRENK_Parameter> parameter = Interface();
        CComBSTR type;
        if (!parameter || parameter->getModulType(&type) != S_OK)
            return false;
        text = ToQString(type);
        return true;
    } catch (...) {
        return false;
    }
}

bool CParameterBase::ReadAddressAndName(BusAddress& address, Name& name)
{
    try {
        CComPtr<IBRENK_Parameter> parameter = Interface();
        T_IF_BUS_ADDRESS busAddress{0, 0};
        if (!parameter || parameter->getBusAddress(&busAddress) != S_OK)
            return false;
        // The address is stored before the name is requested, so a failed name read returns false
        // with the address already updated but m_name unchanged.
        address.bReadOnly = m_address.bReadOnly = busAddress.bReadOnly;
        address.address = m_address.address = busAddress.address;
        T_IF_NAME received{0, nullptr};
        const HRESULT hr = parameter->getName(&received);
        CComBSTR text;
        // Taking ownership before hr is checked frees the string on the failure path too.
        text.Attach(received.name);
        if (hr != S_OK)
            return false;
        name.bReadOnly = received.bReadOnly;
        name.name = ToQString(text);
        m_name = name;
        return true;
    } catch (...) {
        return false;
    }
}

// NothingToWrite covers an unchanged or read-only address as well as a successful write. A failure
// or exception keeps the mark and returns CallAgain, so the next call tries again.
LONG CParameterBase::WriteAddress()
{
    if (!m_address.changed || m_address.bReadOnly)
        return NothingToWrite;
    try {
        CComPtr<IBRENK_Parameter> parameter = Interface();
        if (parameter && parameter->setBusAddress(m_address.address) == S_OK) {
            m_address.changed = 0;
            return NothingToWrite;
        }
    } catch (...) {
    }
    return CallAgain;
}

bool CParameterBase::WriteName(const QString& text)
{
    // A read-only name is reported as success without asking the DTM, so it does not hold up the
    // caller.
    if (m_name.bReadOnly)
        return true;
    try {
        CComPtr<IBRENK_Parameter> parameter = Interface();
        CComBSTR copy = ToBstr(text);
        return parameter && parameter->setName(T_IF_NAME{0, copy}) == S_OK;
    } catch (...) {
        return false;
    }
}

bool CParameterBase::SetOperatingMode(ULONG moduleId)
{
    try {
        CComPtr<IBRENK_Parameter> parameter = Interface();
        return parameter && parameter->setOperationMode(static_cast<LONG>(moduleId)) == S_OK;
    } catch (...) {
        return false;
    }
}
