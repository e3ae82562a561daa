/*
 * Carries data between the DTM's records, whose texts are BSTRs and whose values are raw VARIANTs,
 * and the page structures built on QString and CComVariant. A Received holder starts out empty,
 * lets the DTM fill its record and frees it at the end of its scope; ToParameter, ToSignal and
 * ToDiagnostic copy out of the record before that. The Outgoing holders go the other way and own
 * the copies they make for a write. Both directions rest on one rule: pointers are null and
 * VARIANTs initialised before anything can fail, so cleanup works on a half-filled record.
 */
#include "dlgs/ReaderRecords.h"

#include "platform/ui/BstrText.h"

using zv7::ui::ToBstr;
using zv7::ui::ToQString;

namespace {

// Nulling the pointer makes a second call harmless, as SysFreeString ignores null.
void FreeChoice(T_IF_PARAMETER_CHOICE& choice)
{
    SysFreeString(choice.currentChoiceString);
    choice.currentChoiceString = nullptr;
}

void InitRange(T_IF_RANGE& range)
{
    range.bValid = 0;
    VariantInit(&range.lower);
    VariantInit(&range.upper);
}

void FreeRange(T_IF_RANGE& range)
{
    VariantClear(&range.lower);
    VariantClear(&range.upper);
}

// When bValid is not 1, the flag alone is copied and the old bounds stay. A signal entry that held
// 0 to 100 still holds them after a record with bValid 0, so check bValid before using the bounds.
void CopyRange(const T_IF_RANGE& from, T_ZV7_RANGE& to)
{
    to.bValid = from.bValid;
    if (from.bValid == 1) {
        to.lower = from.lower;
        to.upper = from.upper;
    }
}

void CopyChoice(const T_IF_PARAMETER_CHOICE& from, T_ZV7_CHOICE& to)
{
    to.bValid = from.bValid;
    if (from.bValid == 1) {
        to.uChoicelistHandle = from.uChoicelistHandle;
        to.currentChoiceString = ToQString(from.currentChoiceString);
        to.uCurrentChoiceHandle = from.uCurrentChoiceHandle;
    }
}

// The caller owns the returned string and has to release it with SysFreeString; here
// FreeSignalValue does that.
BSTR Allocate(const QString& text)
{
    return ToBstr(text).Detach();
}

// VariantInit overwrites without releasing, so this is for a record that owns nothing yet.
void InitSignalValue(T_IF_SIGNAL_VALUE& value)
{
    VariantInit(&value.phys0);
    VariantInit(&value.phys100);
    VariantInit(&value.messInt);
    VariantInit(&value.messPhys);
}

// Leaves null pointers and empty VARIANTs behind, so it works on a partly filled record and can be
// repeated.
void FreeSignalValue(T_IF_SIGNAL_VALUE& value)
{
    SysFreeString(value.tag);
    SysFreeString(value.note);
    SysFreeString(value.unit);
    value.tag = value.note = value.unit = nullptr;
    VariantClear(&value.phys0);
    VariantClear(&value.phys100);
    VariantClear(&value.messInt);
    VariantClear(&value.messPhys);
}

void CopyVariant(VARIANT& to, const CComVariant& from)
{
    // VariantCopy clears its target first, so the target must already be a valid VARIANT; with
    // random bytes in it, that would release something that was never allocated.
    VariantInit(&to);
    ThrowIfFailed(VariantCopy(&to, &from));
}

}  // namespace

// r{} sets the text pointers to null, so the destructor can run even if the DTM never filled the
// record.
ReceivedParameter::ReceivedParameter() : r{}
{
    VariantInit(&r.value);
    InitRange(r.limit);
}

ReceivedParameter::~ReceivedParameter()
{
    SysFreeString(r.name);
    SysFreeString(r.tooltip);
    VariantClear(&r.value);
    FreeChoice(r.choice);
    FreeRange(r.limit);
}

ReceivedSignal::ReceivedSignal() : r{}
{
    InitRange(r.limitInt);
    InitRange(r.limitPhys);
    InitSignalValue(r.value);
}

ReceivedSignal::~ReceivedSignal()
{
    SysFreeString(r.terminal);
    SysFreeString(r.typestring);
    SysFreeString(r.tooltip);
    SysFreeString(r.registerCoil.registerCoil);
    FreeRange(r.limitInt);
    FreeRange(r.limitPhys);
    FreeSignalValue(r.value);
}

ReceivedDiagnosis::ReceivedDiagnosis() : r{}
{
    VariantInit(&r.value);
}

ReceivedDiagnosis::~ReceivedDiagnosis()
{
    SysFreeString(r.name);
    SysFreeString(r.tooltip);
    VariantClear(&r.value);
    FreeChoice(r.choice);
}

ReceivedChoice::~ReceivedChoice()
{
    SysFreeString(r.name);
}

OutgoingParameterValue::OutgoingParameterValue(const T_ZV7_PARAMETER_VALUE& value) : r{}
{
    r.handle = value.handle;
    // The one resource taken here. If the copy throws, the destructor does not run, but there is
    // nothing else to release.
    CopyVariant(r.value, value.value);
    r.choice.bValid = value.choice.bValid;
    r.choice.uChoicelistHandle = value.choice.uChoicelistHandle;
    r.choice.currentChoiceString = nullptr;
    r.choice.uCurrentChoiceHandle = value.choice.uCurrentChoiceHandle;
}

OutgoingParameterValue::~OutgoingParameterValue()
{
    VariantClear(&r.value);
}

OutgoingSignalValue::OutgoingSignalValue(const T_SIGNAL_VALUE& value) : r{}
{
    InitSignalValue(r);
    // A constructor that throws gets no destructor call, so what was allocated so far is freed
    // here. If copying phys100 fails, for example, tag, note and phys0 are released, while unit
    // and the two measured values are still null or empty and pass through FreeSignalValue
    // unharmed.
    try {
        r.handle = value.handle;
        r.tag = Allocate(value.tag);
        r.note = Allocate(value.note);
        CopyVariant(r.phys0, value.phys0);
        CopyVariant(r.phys100, value.phys100);
        r.unit = Allocate(value.unit);
        r.intValid = value.intValid;
        CopyVariant(r.messInt, value.messInt);
        CopyVariant(r.messPhys, value.messPhys);
        // A selection outside the range from none to 100 % is sent as none selected.
        r.checkboxSelected = static_cast<ULONG>(value.checkboxSelected >= E_IF_ZV7_CHECKBOX_NONE_SELECTED &&
                                                        value.checkboxSelected <= E_IF_ZV7_CHECKBOX_100_SELECTED
                                                    ? value.checkboxSelected
                                                    : E_IF_ZV7_CHECKBOX_NONE_SELECTED);
    } catch (...) {
        FreeSignalValue(r);
        throw;
    }
}

OutgoingSignalValue::~OutgoingSignalValue()
{
    FreeSignalValue(r);
}

T_ZV7_PARAMETER ToParameter(const T_IF_PARAMETER& record)
{
    T_ZV7_PARAMETER parameter;
    parameter.bInsecure = record.bInsecure;
    parameter.bWriteable = record.bWriteable;
    parameter.bReadOnly = record.bReadOnly;
    parameter.name = ToQString(record.name);
    parameter.tooltip = ToQString(record.tooltip);
    parameter.value.handle = record.handle;
    // Assigning to the CComVariant makes a copy of its own, which stays valid after the holder
    // clears the record.
    parameter.value.value = record.value;
    CopyChoice(record.choice, parameter.value.choice);
    CopyRange(record.limit, parameter.limit);
    return parameter;
}

void ToSignal(const T_IF_SIGNAL& record, T_SIGNAL& signal)
{
    signal.bInsecure = record.bInsecure;
    signal.nr = record.nr;
    signal.terminal = ToQString(record.terminal);
    signal.typestring = ToQString(record.typestring);
    signal.tooltip = ToQString(record.tooltip);
    signal.bReadOnly = record.bReadOnly;
    signal.registerCoilValid = record.registerCoil.bValid;
    if (record.registerCoil.bValid == 1)
        signal.registerCoil = ToQString(record.registerCoil.registerCoil);
    CopyRange(record.limitInt, signal.limitInt);
    CopyRange(record.limitPhys, signal.limitPhys);
    // A kind above the last known one leaves the entry's kind as it was; a fresh entry then stays
    // at E_IF_ZV7_CHECKBOX_NONE.
    if (record.checkbox <= static_cast<ULONG>(E_IF_ZV7_CHECKBOX_DIGITAL))
        signal.checkbox = static_cast<E_IF_ZV7_CHECKBOX>(record.checkbox);
    signal.value.handle = record.value.handle;
    signal.value.tag = ToQString(record.value.tag);
    signal.value.note = ToQString(record.value.note);
    signal.value.phys0 = record.value.phys0;
    signal.value.phys100 = record.value.phys100;
    signal.value.unit = ToQString(record.value.unit);
    signal.value.messInt = record.value.messInt;
    signal.value.messPhys = record.value.messPhys;
}

T_DIAGNOSTIC ToDiagnostic(const T_IF_DIAGNOSIS& record)
{
    T_DIAGNOSTIC diagnostic;
    diagnostic.bInsecure = record.bInsecure;
    diagnostic.name = ToQString(record.name);
    diagnostic.tooltip = ToQString(record.tooltip);
    // A category the lists do not know shows without an icon.
    diagnostic.icon = static_cast<E_IF_ZV7_ICON>(record.icon);
    diagnostic.value.handle = record.handle;
    diagnostic.value.value = record.value;
    CopyChoice(record.choice, diagnostic.value.choice);
    return diagnostic;
}
