/*
 * Describes one signal as a process channel, working from the record that the signal collection
 * keeps under the channel's handle. The record is fetched anew for each name, rename or document,
 * so changes made elsewhere in the collection show at once. A document is built in two steps,
 * first the channel with its bit address and then its ranges or alarms. A rename goes the other
 * way: it writes the record back under the data-set lock and then asks for a save.
 */
#include "servicebus/CKPXGRTProcessChannelParameter.h"

#include "common/helperclass/T_ZV7_VALUE.h"
#include "common/xmlhelperclass/ChannelParameterElements.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/FdtDataTypeElements.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/IProtectedByChannelChanged.h"
#include "dtmcore/StreamIO.h"
#include "servicebus/CZV7ValueCollection.h"

#include <cstdio>

namespace {

// FDT data-type numbers of the channel document.
constexpr LONG FdtByte = 0;
constexpr LONG FdtFloat = 1;
constexpr LONG FdtInt = 3;
constexpr LONG FdtUnsigned = 4;
constexpr LONG FdtBinary = 17;
constexpr LONG FdtDtmSpecific = 19;

constexpr LONG LowAlarm = 3;
constexpr LONG HighAlarm = 1;
constexpr LONG SignalInput = 0;
constexpr LONG SignalOutput = 1;

// Converts by the system's rules, so the text "12" gives 12, while a text such as "abc" fails and
// gives 0 instead of stopping the channel document.
LONG ToLong(const VARIANT& value)
{
    CComVariant number;
    if (FAILED(::VariantChangeType(&number, &value, 0, VT_I4)))
        return 0;
    return number.lVal;
}

// Unlocks on every way out of a rename that took the lock itself.
class CDataSetLockScope {
public:
    explicit CDataSetLockScope(CDataSetFunctions* functions) : m_functions(functions) { }
    ~CDataSetLockScope()
    {
        if (!m_lockId.IsNull())
            m_functions->UnlockDataSet(m_lockId);
    }
    CDataSetLockScope(const CDataSetLockScope&) = delete;
    CDataSetLockScope& operator=(const CDataSetLockScope&) = delete;

    // A data set locked already (a page is open) is changed under that
    // lock: a second grant would replace the page's lock id.
    bool Acquire()
    {
        if (m_functions->IsLocked())
            return true;
        // The byte goes in as the request and is read again as the answer: the lock counts as
        // granted only if it is still 1 and the returned id is not null.
        BYTE request = 1;
        m_lockId = m_functions->LockDataSet(CDataSetFunctions::PlanningEngineer, &request);
        return request == 1 && !m_lockId.IsNull();
    }

private:
    CDataSetFunctions* m_functions;
    CGUID m_lockId;
};

}  // namespace

CKPXGRTProcessChannelParameter::CKPXGRTProcessChannelParameter(
    LONG channelNumber, T_DEVICE_TYPE_INFO deviceType, CDataSetFunctions* functions, FDTXMLMsg* const* xmlMsg,
    const LONG* moduleNumber, CZV7ValueCollection* values, LONG handle, const LONG* inputStart, const LONG* outputStart,
    IProtectedByChannelChanged* owner, bool isProtected)
    : CFDTProcessChannelParameter(channelNumber, functions, const_cast<FDTXMLMsg**>(xmlMsg)),
      m_moduleNumber(moduleNumber),
      m_values(values),
      m_handle(handle),
      m_deviceType(std::move(deviceType)),
      m_inputStart(inputStart),
      m_outputStart(outputStart),
      m_protected(isProtected),
      m_owner(owner)
{
}

// The cast holds only while the base class context is the document holder that the constructor
// passed down. The holder may still point to null, and GetChannelParameter then returns false.
FDTXMLMsg* CKPXGRTProcessChannelParameter::XmlMsg() const
{
    FDTXMLMsg* const* holder = static_cast<FDTXMLMsg* const*>(GetContext());
    return holder ? *holder : nullptr;
}

// On false the record must not be used: it may have been filled from a signal that is not valid.
bool CKPXGRTProcessChannelParameter::GetSignal(T_ZV7_VALUE* value) const
{
    return m_values && m_values->GetValue(m_handle, value) && value->signal.bValid == 1;
}

void CKPXGRTProcessChannelParameter::GetChannelName(CComBSTR* name)
{
    if (!name)
        return;
    try {
        // If this throws, the caller's name keeps its former content.
        T_ZV7_VALUE value;
        *name = GetSignal(&value) ? value.signal.typestring : CComBSTR(L"");
    } catch (...) {
    }
}

bool CKPXGRTProcessChannelParameter::SetChannelParameter(CComBSTR tag)
{
    try {
        CDataSetFunctions* functions = GetDataSetFunctions();
        if (!functions)
            return false;
        CDataSetLockScope lock(functions);
        // Acquire accepts a lock that is already held without asking for a level, so the user
        // level has to be tested separately.
        if (!lock.Acquire() || !functions->HasUserLevel(CDataSetFunctions::PlanningEngineer))
            return false;
        T_ZV7_VALUE value;
        if (!GetSignal(&value))
            return false;
        // The argument replaces the type text, not the signal's tag. The channel id is built from
        // the tag and so survives a rename. The other fields go back as they were read.
        value.signal.typestring = tag;
        if (!m_values->SetValue(m_handle, value))
            return false;
        // Requested only after the collection took the record, and before the lock scope ends.
        functions->SaveRequest();
        return true;
    } catch (...) {
        return false;
    }
}

CProcessChannel::Factory CKPXGRTProcessChannelParameter::MakeFactory(CDataSetFunctions* functions,
                                                                     FDTXMLMsg* const* xmlMsg,
                                                                     const LONG* moduleNumber,
                                                                     CZV7ValueCollection* values)
{
    // The pointers are captured by value, so what they point to must outlive the channels made
    // here. The same holds for the offset and sink pointers taken from the setup, though the setup
    // itself may go after the call. The caller receives a raw pointer to a new object.
    return [=](const T_PROCESS_CHANNEL_SETUP& setup) -> CFDTProcessChannelParameter* {
        return new CKPXGRTProcessChannelParameter(static_cast<LONG>(setup.channel), setup.deviceType, functions,
                                                  xmlMsg, moduleNumber, values, setup.signalHandle,
                                                  setup.inputBitOffset, setup.outputBitOffset, setup.sink,
                                                  setup.isProtected);
    };
}

CComBSTR CKPXGRTProcessChannelParameter::IdPrefix(LONG moduleNumber)
{
    if (moduleNumber == 0)
        return CComBSTR(L"");
    // Room for the longest result: a negative number takes the M0 form, and M0-2147483648_ needs
    // 14 characters and the terminator. Numbers from 100 up simply grow, as in M100_.
    wchar_t text[16] = {};
    std::swprintf(text, std::size(text), moduleNumber < 10 ? L"M0%i_" : L"M%i_", static_cast<int>(moduleNumber));
    return CComBSTR(text);
}

LONG CKPXGRTProcessChannelParameter::FdtDataType(LONG stationType)
{
    // The 16- and 32-bit widths share one number; the document tells them apart by the bit length
    // in the address element.
    switch (stationType) {
    case PQ_IF_ZV7VALUE_DATATYP_BOOLEAN: return FdtBinary;
    case PQ_IF_ZV7VALUE_DATATYP_I8: return FdtByte;
    case PQ_IF_ZV7VALUE_DATATYP_I16:
    case PQ_IF_ZV7VALUE_DATATYP_I32: return FdtInt;
    case PQ_IF_ZV7VALUE_DATATYP_U8:
    case PQ_IF_ZV7VALUE_DATATYP_U16:
    case PQ_IF_ZV7VALUE_DATATYP_U32: return FdtUnsigned;
    case PQ_IF_ZV7VALUE_DATATYP_FLOATIEEE: return FdtFloat;
    default: return FdtDtmSpecific;
    }
}

// Unlike ToLong this reads the variant as it is, so the text "12" gives 0 here. Large 32-bit
// integers lose precision: 16777217 becomes 16777216.
float CKPXGRTProcessChannelParameter::ToFloat(const VARIANT& value)
{
    switch (value.vt) {
    case VT_I2: return static_cast<float>(value.iVal);
    case VT_I4: return static_cast<float>(value.lVal);
    case VT_UI2: return static_cast<float>(value.uiVal);
    case VT_UI4: return static_cast<float>(value.ulVal);
    case VT_R4: return value.fltVal;
    case VT_R8: return static_cast<float>(value.dblVal);
    case VT_I1: return static_cast<float>(value.cVal);
    case VT_UI1: return static_cast<float>(value.bVal);
    // VARIANT_TRUE is -1, so a plain cast would give -1.
    case VT_BOOL: return value.boolVal ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

bool CKPXGRTProcessChannelParameter::GetChannelParameter(CGUID, CComBSTR* document)
{
    try {
        FDTXMLMsg* xmlMsg = XmlMsg();
        T_ZV7_VALUE value;
        if (!document || !xmlMsg || !GetSignal(&value))
            return false;
        const bool output = value.signal.output != 0;
        // Module 5 and the tag "AI1" give the id "M05_AI1"; without a module number there is no
        // prefix.
        CComBSTR id = IdPrefix(m_moduleNumber ? *m_moduleNumber : 0);
        id += value.signal.tag;
        const LONG* start = output ? m_outputStart : m_inputStart;
        // Counted in bits from the start of the signal's direction: byte 3, bit 2 and a start of
        // 16 give 3 * 8 + 2 + 16 = 42. A null start counts as 0.
        const LONG bitPosition = static_cast<LONG>(value.mapping.uoffsetByteDP) * 8 +
                                 static_cast<LONG>(value.mapping.uoffsetBit) + (start ? *start : 0);

        FDTChannelElement channel(value.signal.typestring.m_str ? value.signal.typestring.m_str : L"", id.m_str,
                                  m_protected ? 1 : 0, ToLong(value.nr.vValue),
                                  FdtDataType(value.mapping.eDatatyp), output ? SignalOutput : SignalInput);
        FDTChannelTypeElement channelType;
        VersionInformationElement version(m_deviceType.name.m_str, m_deviceType.vendor.m_str,
                                          m_deviceType.version.m_str, m_deviceType.date.m_str);
        DpAddressElement address(bitPosition, static_cast<LONG>(value.mapping.ubitLen));
        CComBSTR text;
        if (!xmlMsg->CreateProfibusChannel(channel, channelType, version, address, text))
            return false;

        // digi0 and digi100 are the two ends of an output's range, or an input's low and high
        // alarm. With 4 and 20 an input gets a low alarm at 4 and a high alarm at 20. If either
        // addition fails, the caller's document stays untouched.
        const float zero = ToFloat(value.signal.digi0.vValue);
        const float hundred = ToFloat(value.signal.digi100.vValue);
        const bool complete =
            output ? xmlMsg->AddChannelRanges(NumberDataElement(zero), NumberDataElement(hundred), text)
                   : xmlMsg->AddChannelAlarms(AlarmElement(LowAlarm), StaticValueElement(zero), text) &&
                         xmlMsg->AddChannelAlarms(AlarmElement(HighAlarm), StaticValueElement(hundred), text);
        if (!complete)
            return false;
        *document = text;
        return true;
    } catch (...) {
        return false;
    }
}

void CKPXGRTProcessChannelParameter::SetProtectedByChannelAssignment(bool isProtected)
{
    // Set before the owner is told, so an owner that asks IsProtected during the call sees the new
    // state. The owner is told even when the value did not change.
    m_protected = isProtected;
    if (m_owner)
        m_owner->OnProtectedByChannelChanged(static_cast<ULONG>(GetChannelNumber()), isProtected);
}

// Only the version is written. The name belongs to the signal collection, and the protected flag
// is not kept in this stream.
bool CKPXGRTProcessChannelParameter::Save(IStream* stream, bool)
{
    return WriteULong(stream, StreamVersion);
}

bool CKPXGRTProcessChannelParameter::Load(IStream* stream, ULONG)
{
    ULONG version = 0;
    // The version is read to move past what Save wrote; its value is not checked.
    return ReadULong(stream, &version);
}
