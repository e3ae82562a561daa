// What the pages keep of a module's parameters, signals and diagnoses, in
// the form they show and edit: texts as QString, values as owned VARIANTs.
// Records the DTM hands over (the T_IF_ records) are taken over by the
// Received… holders below, which free every text and value they hold on
// every path, also when only part of a record is copied.
#pragma once

#include <QString>

#include "common/helperclass/ZV7ValueTypes.h"
#include "platform/com/CComVariant.h"
#include "platform/fdt/T_IF_DIAGNOSIS.h"
#include "platform/fdt/T_IF_PARAMETER.h"
#include "platform/fdt/T_IF_SIGNAL.h"

// Status values of the DTM's enumerations.
namespace ReadStatus {
constexpr LONG NotReady = 0;
constexpr LONG Record = 1;
constexpr LONG Failed = 2;
constexpr LONG Busy = 3;
constexpr LONG End = 4;
}  // namespace ReadStatus

// How often one operation asks the DTM again at once (busy or an unknown
// status) before it gives up and answers as for a failed call: a DTM that
// never stops answering busy must not hold the user interface.
constexpr int AgainAtOnceLimit = 64;

struct T_ZV7_RANGE {
    BYTE bValid = 0;
    CComVariant lower;
    CComVariant upper;
};

struct T_ZV7_CHOICE {
    BYTE bValid = 0;
    ULONG uChoicelistHandle = 0;
    QString currentChoiceString;
    ULONG uCurrentChoiceHandle = 0;
};

struct T_ZV7_PARAMETER_VALUE {
    ULONG handle = 0;
    CComVariant value;
    T_ZV7_CHOICE choice;
};

struct T_ZV7_PARAMETER {
    BYTE bInsecure = 0;
    BYTE changed = 0;
    QString name;
    BYTE bWriteable = 0;
    BYTE bReadOnly = 0;
    QString tooltip;
    T_ZV7_PARAMETER_VALUE value;
    T_ZV7_RANGE limit;
};

struct T_SIGNAL_VALUE {
    ULONG handle = 0;
    QString tag;
    QString note;
    CComVariant phys0;
    CComVariant phys100;
    QString unit;
    // The value the user changed last: 1 messInt, 0 messPhys.
    BYTE intValid = 0;
    CComVariant messInt;
    CComVariant messPhys;
    E_IF_ZV7_CHECKBOX_SELECTION checkboxSelected = E_IF_ZV7_CHECKBOX_NONE_SELECTED;
};

struct T_SIGNAL {
    BYTE bInsecure = 0;
    ULONG nr = 0;
    BYTE changed = 0;
    QString terminal;
    QString typestring;
    BYTE registerCoilValid = 0;
    QString registerCoil;
    // The range kind of the 0/50/100 % selection columns.
    E_IF_ZV7_CHECKBOX checkbox = E_IF_ZV7_CHECKBOX_NONE;
    T_ZV7_RANGE limitInt;
    T_ZV7_RANGE limitPhys;
    BYTE bReadOnly = 0;
    QString diagnosis;
    QString tooltip;
    T_SIGNAL_VALUE value;
};

struct T_DIAGNOSTIC {
    BYTE bInsecure = 0;
    QString name;
    // The diagnosis category, which picks its icon in the lists.
    E_IF_ZV7_ICON icon = E_IF_ZV7_ICON_FAILURE;
    QString tooltip;
    T_ZV7_PARAMETER_VALUE value;
};

struct T_STATION_STATE {
    BYTE diagnosisFlag = 0;
    // 1: the station's change id no longer matches the data set.
    BYTE changeIdFlag = 0;
    ULONG leftState = 0;
    QString leftStateText;
    ULONG rightState = 0;
    QString rightStateText;
    ULONG slotState[ZV7_IF_SLOT_COUNT] = {};
};

// A record the DTM fills; its texts and values are freed with the holder.
struct ReceivedParameter {
    T_IF_PARAMETER r;
    ReceivedParameter();
    ~ReceivedParameter();
    ReceivedParameter(const ReceivedParameter&) = delete;
    ReceivedParameter& operator=(const ReceivedParameter&) = delete;
};
struct ReceivedSignal {
    T_IF_SIGNAL r;
    ReceivedSignal();
    ~ReceivedSignal();
    ReceivedSignal(const ReceivedSignal&) = delete;
    ReceivedSignal& operator=(const ReceivedSignal&) = delete;
};
struct ReceivedDiagnosis {
    T_IF_DIAGNOSIS r;
    ReceivedDiagnosis();
    ~ReceivedDiagnosis();
    ReceivedDiagnosis(const ReceivedDiagnosis&) = delete;
    ReceivedDiagnosis& operator=(const ReceivedDiagnosis&) = delete;
};
struct ReceivedChoice {
    T_IF_CHOICE r{nullptr, 0};
    ReceivedChoice() = default;
    ~ReceivedChoice();
    ReceivedChoice(const ReceivedChoice&) = delete;
    ReceivedChoice& operator=(const ReceivedChoice&) = delete;
};

// A value part handed to the DTM's write call, freed with the holder. The
// current choice text is never sent: the DTM goes by the handles.
struct OutgoingParameterValue {
    T_IF_PARAMETER_VALUE r;
    explicit OutgoingParameterValue(const T_ZV7_PARAMETER_VALUE& value);
    ~OutgoingParameterValue();
    OutgoingParameterValue(const OutgoingParameterValue&) = delete;
    OutgoingParameterValue& operator=(const OutgoingParameterValue&) = delete;
};
struct OutgoingSignalValue {
    T_IF_SIGNAL_VALUE r;
    explicit OutgoingSignalValue(const T_SIGNAL_VALUE& value);
    ~OutgoingSignalValue();
    OutgoingSignalValue(const OutgoingSignalValue&) = delete;
    OutgoingSignalValue& operator=(const OutgoingSignalValue&) = delete;
};

// The DTM's parameter as the page keeps it: changed cleared, the choice and
// the limits only when the DTM marks them valid.
T_ZV7_PARAMETER ToParameter(const T_IF_PARAMETER& record);
// Takes the DTM's part of a signal into an entry; the entry's changed flag,
// diagnosis, intValid and range selection stay as they are.
void ToSignal(const T_IF_SIGNAL& record, T_SIGNAL& signal);
T_DIAGNOSTIC ToDiagnostic(const T_IF_DIAGNOSIS& record);
