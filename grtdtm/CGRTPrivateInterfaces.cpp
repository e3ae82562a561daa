/*
 * Carries out each interface call in the same pattern: null checks on the caller's pointers, then
 * a shared step such as WithDataSet, Fetch, ReadOnline or WriteOnline, to which the method gives a
 * lambda that makes the one data set call it needs. The lambda works on a local record, and
 * m_converter translates between that record and the interface structure. Calls that depend on the
 * station go through ConnectToParent first. Reference counting and QueryInterface are handed to
 * the outer object. State kept between calls is limited to three enumeration counters and
 * m_openRequest, which openFunction sets and getStatus clears.
 */
#include "grtdtm/CGRTPrivateInterfaces.h"

#include "dtmcore/CDTMFunctions.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtm.h"
#include "dtmcore/CDtmProperties.h"
#include "grtdtm/CGRTParameter.h"
#include "grtdtm/GRTStringTable.h"

#include <algorithm>
#include <memory>

using dtm_private::Answer;
using dtm_private::Guarded;

CGRTPrivateInterfaces::CGRTPrivateInterfaces(CDtm* dtm) : m_dtm(dtm) { }

CGRTPrivateInterfaces::~CGRTPrivateInterfaces() = default;

// Null stands for three cases alike: no DTM, no data set, or an exception while fetching it. The
// data set is asked for anew on each call instead of being cached, so callers must test the result
// every time. The cast is unchecked and holds only as long as the DTM's data set really is a
// CGRTParameter.
CGRTParameter* CGRTPrivateInterfaces::Parameter()
{
    try {
        // The I/O module's factory made the data set.
        return m_dtm ? static_cast<CGRTParameter*>(m_dtm->GetParameter()) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// The null test comes first for a second reason: a data set obtained from Parameter() exists only
// if m_dtm is set, so the dereference on the right is reached only with a DTM.
bool CGRTPrivateInterfaces::ConnectToParent(CGRTParameter* parameter)
{
    return parameter && parameter->ConnectToParent(m_dtm->GetProperties());
}

// A closed gate is not a COM error. The call ends with S_OK and the failure is found in *status
// alone, so a client has to look at both. Both pointers are written without a test and must be
// valid on entry; on success neither is touched.
bool CGRTPrivateInterfaces::PassOnlineGate(CGRTParameter* parameter, LONG* status, HRESULT* answer)
{
    if (ConnectToParent(parameter))
        return true;
    *status = CGRTParameter::StatusFailed;
    *answer = S_OK;
    return false;
}

IUnknown* CGRTPrivateInterfaces::ControllingUnknown()
{
    return m_dtm ? m_dtm->GetControllingUnknown() : nullptr;
}

// Answers only for the interfaces implemented here. Each static_cast matters: every interface base
// has its own vtable pointer inside the object, so handing out a plain this would give the client
// the wrong table. A new interface needs both a base class and a branch here.
HRESULT CGRTPrivateInterfaces::QueryPrivateInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IBRENK_Parameter)
        *object = static_cast<IBRENK_Parameter*>(this);
    else if (iid == IID_IBRENK_Signal)
        *object = static_cast<IBRENK_Signal*>(this);
    else if (iid == IID_IBRENK_Diagnostics)
        *object = static_cast<IBRENK_Diagnostics*>(this);
    else if (iid == IID_IBRENK_PrivateOnlineAccess)
        *object = static_cast<IBRENK_PrivateOnlineAccess*>(this);
    else if (iid == IID_IBRENK_PrivateOnlineAccess2)
        *object = static_cast<IBRENK_PrivateOnlineAccess2*>(this);
    else if (iid == IID_IBRENK_Properties)
        *object = static_cast<IBRENK_Properties*>(this);
    else if (iid == IID_IBRENK_Properties2)
        *object = static_cast<IBRENK_Properties2*>(this);
    else if (iid == IID_IPQ_ISetDtmAddress)
        *object = static_cast<IPQ_ISetDtmAddress*>(this);
    else
        return E_NOINTERFACE;
    // The reference is counted on the outer object, since this part has no count of its own. An
    // unknown IID returns earlier, with *object null and no reference taken.
    AddRef();
    return S_OK;
}

// Delegates so that COM identity holds: whichever of these interfaces a client asks, the outer
// object answers and the same IUnknown comes back. QueryPrivateInterface is the inner counterpart
// that looks only at this part's own interfaces.
HRESULT CGRTPrivateInterfaces::QueryInterface(REFIID riid, void** object)
{
    return OuterQueryInterface(riid, object);
}

ULONG CGRTPrivateInterfaces::AddRef()
{
    return OuterAddRef();
}

ULONG CGRTPrivateInterfaces::Release()
{
    return OuterRelease();
}

// --- Hooks of the DTM object ----------------------------------------------------

void CGRTPrivateInterfaces::RegisterOwnOnlineClient()
{
    CGRTParameter* parameter = Parameter();
    CDtmProperties* properties = m_dtm->GetProperties();
    if (parameter && properties)
        parameter->RegisterOnlineClient(properties->GetSystemTag());
}

// Counterpart of RegisterOwnOnlineClient. Both use the system tag read at the time of the call as
// the key, so the tag has to be the same in both for the pair to match. Exceptions end here and do
// not disturb the caller's cleanup.
void CGRTPrivateInterfaces::UnregisterOwnOnlineClient()
{
    try {
        CGRTParameter* parameter = Parameter();
        CDtmProperties* properties = m_dtm->GetProperties();
        if (!parameter || !properties)
            return;
        // The cyclic read is stopped while the client is still registered under its tag.
        parameter->StopParentCyclicRead();
        parameter->UnregisterOnlineClient(properties->GetSystemTag());
    } catch (...) {
    }
}

// Drops the jobs and ends the parent's cyclic read, but leaves the online client registered;
// taking that back is left to UnregisterOwnOnlineClient. Nothing thrown on the way leaves this
// method.
void CGRTPrivateInterfaces::OnCommunicationReleased()
{
    try {
        if (CGRTParameter* parameter = Parameter()) {
            parameter->ResetJobs();
            parameter->StopParentCyclicRead();
        }
    } catch (...) {
    }
}

// Has no catch of its own, unlike the two hooks above: Parameter() does not throw, but an
// exception from the data set reaches the caller.
void CGRTPrivateInterfaces::ReleaseParentDtm()
{
    if (CGRTParameter* parameter = Parameter())
        parameter->ReleaseParentDtm();
}

// --- Shared steps -----------------------------------------------------------------

HRESULT CGRTPrivateInterfaces::Choice(std::atomic<ULONG>& counter, BYTE first, LONG choiceList, T_IF_CHOICE* choice,
                                      LONG* status)
{
    // The counter is chosen by the calling interface, not by choiceList, so parameter and signal
    // lists can be walked side by side. Two lists walked through the same interface share one
    // position; finish one before starting the next.
    return Enumerate<T_CHOICE_ENTRY>(counter, first, choice, status,
                                     [&](CGRTParameter* dataSet, ULONG at, T_CHOICE_ENTRY* entry, LONG* s) {
                                         return dataSet->GetChoice(at, choiceList, entry, s);
                                     });
}

// --- IBRENK_Parameter --------------------------------------------------------------

HRESULT CGRTPrivateInterfaces::getParameter(BYTE module, BYTE first, T_IF_PARAMETER* parameter, LONG* status)
{
    // The data set takes first before module, the reverse of the interface order. Both are BYTE,
    // so the compiler would not notice a swap. The same holds for the other online reads that take
    // a module.
    return ReadOnline(parameter, status, [&](CGRTParameter* dataSet, T_ZV7_VALUE* value, LONG* s) {
        return dataSet->GetParameter(first, module, value, s);
    });
}

HRESULT CGRTPrivateInterfaces::getParameterChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status)
{
    return Choice(m_parameterChoice, first, choiceList, choice, status);
}

HRESULT CGRTPrivateInterfaces::setParameter(BYTE last, T_IF_PARAMETER_VALUE value, LONG* status)
{
    // The write step gives the lambda no status argument, unlike the read step, so the lambda
    // captures the caller's pointer and the data set reports through it directly.
    return WriteOnline(value, status, [&](CGRTParameter* dataSet, const T_ZV7_VALUE& written) {
        return dataSet->SetParameter(last, written, status);
    });
}

HRESULT CGRTPrivateInterfaces::getOperationMode(BYTE first, T_IF_OPERATION_MODE* operationMode, LONG* status)
{
    return Enumerate<T_OPERATION_MODE_ENTRY>(m_operationMode, first, operationMode, status,
                                             [](CGRTParameter* dataSet, ULONG at, T_OPERATION_MODE_ENTRY* entry,
                                                LONG* s) { return dataSet->GetOperationMode(at, entry, s); });
}

HRESULT CGRTPrivateInterfaces::getModulType(BSTR* typeNumber)
{
    if (!typeNumber)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        T_ZV7_MODULINFO module;
        if (!dataSet->GetModuleType(&module))
            return false;
        *typeNumber = module.sTypNumber.Copy();
        return true;
    });
}

HRESULT CGRTPrivateInterfaces::getBusAddress(T_IF_BUS_ADDRESS* address)
{
    // An I/O module has no bus address of its own.
    return address ? E_NOTIMPL : E_POINTER;
}

HRESULT CGRTPrivateInterfaces::getName(T_IF_NAME* name)
{
    return Fetch<T_DEVICE_NAME>(name,
                                [](CGRTParameter* dataSet, T_DEVICE_NAME* stored) { return dataSet->GetName(stored); });
}

HRESULT CGRTPrivateInterfaces::setName(T_IF_NAME name)
{
    if (!name.name)
        return E_POINTER;
    // The temporary CComBSTR holds a copy of the name and frees it after the call; the caller's
    // string stays the caller's.
    return WithDataSet([&](CGRTParameter* dataSet) { return dataSet->SetName(CComBSTR(name.name)); });
}

HRESULT CGRTPrivateInterfaces::setOperationMode(LONG moduleId)
{
    // Zero is refused before the data set is touched and is answered with E_POINTER, although the
    // argument is a number and not a pointer.
    if (moduleId == 0)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        // The order counts: the parent must be bound before the mode is set, and the signal
        // functions are updated only once the new mode has been accepted. If either step fails,
        // the DTM's functions stay as they were.
        if (!ConnectToParent(dataSet) || !dataSet->SetOperationMode(moduleId))
            return false;
        m_dtm->UpdateSignalFunctions(true);
        return true;
    });
}

HRESULT CGRTPrivateInterfaces::setBusAddress(ULONG)
{
    return E_NOTIMPL;
}

// --- IBRENK_Signal -------------------------------------------------------------------

HRESULT CGRTPrivateInterfaces::getSignal(BYTE module, BYTE first, T_IF_SIGNAL* signal, LONG* status)
{
    return ReadOnline(signal, status, [&](CGRTParameter* dataSet, T_ZV7_VALUE* value, LONG* s) {
        return dataSet->GetSignal(first, module, value, s);
    });
}

HRESULT CGRTPrivateInterfaces::setSignal(BYTE last, T_IF_SIGNAL_VALUE value, LONG* status)
{
    return WriteOnline(value, status, [&](CGRTParameter* dataSet, const T_ZV7_VALUE& written) {
        return dataSet->SetSignal(last, written, status);
    });
}

HRESULT CGRTPrivateInterfaces::getSignalParameter(BYTE module, BYTE first, ULONG signal, T_IF_PARAMETER* parameter,
                                                  LONG* status)
{
    return ReadOnline(parameter, status, [&](CGRTParameter* dataSet, T_ZV7_VALUE* value, LONG* s) {
        return dataSet->GetSignalParameter(first, module, signal, value, s);
    });
}

HRESULT CGRTPrivateInterfaces::setSignalParameter(BYTE last, ULONG signal, T_IF_PARAMETER_VALUE value, LONG* status)
{
    return WriteOnline(value, status, [&](CGRTParameter* dataSet, const T_ZV7_VALUE& written) {
        return dataSet->SetSignalParameter(last, signal, written, status);
    });
}

HRESULT CGRTPrivateInterfaces::getSignalDiagnosis(BYTE module, BYTE first, ULONG signal, T_IF_DIAGNOSIS* diagnosis,
                                                  LONG* status)
{
    return ReadOnline(diagnosis, status, [&](CGRTParameter* dataSet, T_ZV7_VALUE* value, LONG* s) {
        return dataSet->GetSignalDiagnosis(first, module, signal, value, s);
    });
}

HRESULT CGRTPrivateInterfaces::getSignalChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status)
{
    return Choice(m_signalChoice, first, choiceList, choice, status);
}

// --- IBRENK_Diagnostics ---------------------------------------------------------------

HRESULT CGRTPrivateInterfaces::getDiagnosis(BYTE module, BYTE first, T_IF_DIAGNOSIS* diagnosis, LONG* status)
{
    return ReadOnline(diagnosis, status, [&](CGRTParameter* dataSet, T_ZV7_VALUE* value, LONG* s) {
        return dataSet->GetDiagnosis(first, module, value, s);
    });
}

HRESULT CGRTPrivateInterfaces::getStationState(T_IF_STATION_STATE*, LONG*)
{
    // The station state belongs to the central module.
    return E_NOTIMPL;
}

// --- IBRENK_Properties ------------------------------------------------------------------

HRESULT CGRTPrivateInterfaces::getConnectionPicture(BSTR* path, VARIANT_BOOL* found)
{
    if (!found)
        return E_POINTER;
    *found = VARIANT_FALSE;
    return FetchText(path, [](CGRTParameter* dataSet, CComBSTR* picture) { return dataSet->GetConnectionPicture(picture); });
}

HRESULT CGRTPrivateInterfaces::getAboutInfo(T_IF_ABOUT_INFO* about)
{
    if (!about)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        T_ID_TEXT database;
        if (!dataSet->GetAboutInfo(&database))
            return false;
        // The result of GetLanguage is not looked at, so 1 remains the language if the call leaves
        // the variable alone. The qualified name selects the CDtmParameter version even if the
        // derived class has one of the same name.
        LONG language = 1;
        dataSet->CDtmParameter::GetLanguage(&language);
        return m_converter.ConvertAboutInfo(&GRTStrings, language, GRT_TEXT_ABOUT_FIRST, database, 1,
                                            m_dtm->ArePrivateDialogsEnabled() ? VARIANT_TRUE : VARIANT_FALSE, about);
    });
}

HRESULT CGRTPrivateInterfaces::getIMRecord(T_IF_IM_INFORMATION* record, LONG* status)
{
    // The record type is spelled out because this read delivers a T_IM_LIST_ENTRY, where the other
    // online reads work with a T_ZV7_VALUE.
    return ReadOnline<T_IM_LIST_ENTRY>(record, status, [](CGRTParameter* dataSet, T_IM_LIST_ENTRY* entry, LONG* s) {
        return dataSet->GetIMRecord(entry, s);
    });
}

HRESULT CGRTPrivateInterfaces::getComment(T_IF_COMMENT* comment)
{
    return Fetch<T_COMMENT>(comment,
                            [](CGRTParameter* dataSet, T_COMMENT* stored) { return dataSet->GetComment(stored); });
}

HRESULT CGRTPrivateInterfaces::setComment(T_IF_COMMENT comment)
{
    return WithDataSet([&](CGRTParameter* dataSet) {
        T_COMMENT stored;
        // Conversion comes first, so a comment that cannot be converted never reaches the data
        // set.
        return m_converter.Convert(comment, &stored) && dataSet->SetComment(stored);
    });
}

HRESULT CGRTPrivateInterfaces::getModulLabel(VARIANT_BOOL reserved, T_IF_MODUL_LABEL* label, LONG* status)
{
    if (!label || !status)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        T_MODUL_LABEL stored;
        // Only the exact value VARIANT_TRUE, which is -1, becomes 1. Anything else becomes 0, even
        // a plain 1 passed by a careless client.
        return dataSet->GetModulLabel(reserved == VARIANT_TRUE ? 1 : 0, &stored, status) &&
               m_converter.Convert(stored, label);
    });
}

HRESULT CGRTPrivateInterfaces::getLabelSettings(T_IF_LABEL_SETTINGS*)
{
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::setLabelSettings(T_IF_LABEL_SETTINGS)
{
    return E_NOTIMPL;
}

// Reading the status has a side effect: it takes the pending open request. For example, after
// openFunction has set m_openRequest to 1, the next successful call reports flag2 as 1 and the one
// after it reports 0. The request is taken only after the parent is bound and the slot state read,
// so a failure in either step keeps it for the next call. Several requests before one read count
// as one.
HRESULT CGRTPrivateInterfaces::getStatus(LONG functionId, T_IF_STATUS* status)
{
    if (!status)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        T_DTM_STATUS state;
        if (!ConnectToParent(dataSet) || !dataSet->GetSlotState(functionId, &state))
            return false;
        // The parent's open request reaches the page once.
        state.flag2 = m_openRequest.exchange(0);
        return m_converter.Convert(state, status);
    });
}

HRESULT CGRTPrivateInterfaces::getText(LONG textId, T_IF_TEXT* text)
{
    return Fetch<T_HWDB_TEXT>(
        text, [&](CGRTParameter* dataSet, T_HWDB_TEXT* stored) { return dataSet->GetText(textId, stored); });
}

HRESULT CGRTPrivateInterfaces::getDeviceInfo(T_IF_DEVICE_INFO* info)
{
    return Fetch<T_DEVICE_INFO>(info, [&](CGRTParameter* dataSet, T_DEVICE_INFO* stored) {
        // The device information needs the parent, so without a binding the data set is not asked
        // at all.
        return ConnectToParent(dataSet) && dataSet->GetDeviceInformation(stored);
    });
}

HRESULT CGRTPrivateInterfaces::lockDataSet(VARIANT_BOOL* locked)
{
    if (!locked)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) { return dataSet->LockDataSet(locked); });
}

HRESULT CGRTPrivateInterfaces::unlockDataSet(VARIANT_BOOL* unlocked)
{
    if (!unlocked)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) { return dataSet->UnlockDataSet(unlocked); });
}

// Keeps no position here: first goes straight to the data set, unlike the choice and operation
// mode lists with their counters in this object.
HRESULT CGRTPrivateInterfaces::getSignalListEntry(VARIANT_BOOL first, T_IF_SIGNAL_LIST_ENTRY* entry,
                                                  VARIANT_BOOL* found)
{
    if (!entry || !found)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        T_SIGNAL_LIST_ENTRY stored;
        if (!dataSet->GetSignalListEntry(first, &stored, found))
            return false;
        // The end of the list counts as success. With *found other than VARIANT_TRUE nothing is
        // converted and *entry keeps its old content, so the caller must test *found before using
        // the entry.
        return *found != VARIANT_TRUE || m_converter.Convert(stored, entry);
    });
}

HRESULT CGRTPrivateInterfaces::setSignalListEntry(T_IF_SIGNAL_LIST_ENTRY entry, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        T_SIGNAL_LIST_ENTRY stored;
        return m_converter.Convert(entry, &stored) && dataSet->SetSignalListEntry(stored, result);
    });
}

HRESULT CGRTPrivateInterfaces::getModuleConfigBMCP(T_IF_BMCP_CONFIG* configuration)
{
    return Fetch<T_ZV7_BMCP_MODULE>(configuration, [](CGRTParameter* dataSet, T_ZV7_BMCP_MODULE* stored) {
        return dataSet->GetModulConfigBMCP(stored);
    });
}

HRESULT CGRTPrivateInterfaces::getSignalItem(BYTE first, T_IF_SIGNAL_ITEM* item)
{
    return Fetch<T_OPTIONAL_TEXT>(
        item, [&](CGRTParameter* dataSet, T_OPTIONAL_TEXT* stored) { return dataSet->GetSignalItem(first, stored); });
}

// Every function id goes to RequestPrint; nothing is opened here. Opening the user interface is
// the task of openFunction.
HRESULT CGRTPrivateInterfaces::invokeFunction(LONG functionId)
{
    return WithDataSet([&](CGRTParameter* dataSet) { return dataSet->RequestPrint(functionId); });
}

HRESULT CGRTPrivateInterfaces::requestUpload(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::requestDownload(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::getHelpFile(BSTR* path)
{
    if (!path)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        CComBSTR file;
        // std::addressof gives the address of the CComBSTR object itself, which a plain & would
        // not if the class overloads that operator, as ATL's does.
        if (!dataSet->GetHelpFilePath(std::addressof(file)))
            return false;
        *path = m_dtm->ArePrivateDialogsEnabled() ? file.Detach() : ::SysAllocString(L"");
        return true;
    });
}

HRESULT CGRTPrivateInterfaces::isEthernet(VARIANT_BOOL* ethernet)
{
    if (!ethernet)
        return E_POINTER;
    // The question is about the parent, so it can be answered only once the data set is bound to
    // it.
    return WithDataSet(
        [&](CGRTParameter* dataSet) { return ConnectToParent(dataSet) && dataSet->IsParentEthernet(ethernet); });
}

HRESULT CGRTPrivateInterfaces::getRegisterCoilRanges(T_IF_REGISTER_COIL_RANGES* ranges)
{
    return Fetch<T_REGISTER_COIL_PAIR>(ranges, [](CGRTParameter* dataSet, T_REGISTER_COIL_PAIR* stored) {
        return dataSet->GetRegisterCoilRanges(stored);
    });
}

HRESULT CGRTPrivateInterfaces::setRegisterCoilStart(LONG inputStart, LONG outputStart)
{
    // Both starts travel in one record and reach the data set in a single call, so a caller who
    // wants to change just one must pass the present value of the other as well.
    return WithDataSet([&](CGRTParameter* dataSet) {
        T_REGISTER_COIL_PAIR starts;
        starts.input = inputStart;
        starts.output = outputStart;
        return dataSet->SetRegisterCoilStart(starts);
    });
}

HRESULT CGRTPrivateInterfaces::openSlotFunction(LONG)
{
    // An I/O module has no slots below it.
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::getModulInfo(ULONG reserved, T_IF_MODUL_INFO* info, LONG* status)
{
    if (!info || !status)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        T_MODUL_RECORD stored;
        return dataSet->GetModuleInformation(reserved, &stored, status) && m_converter.Convert(stored, info);
    });
}

// Reached through requestSave of IBRENK_Properties2. The answer is S_OK whatever Guarded returns,
// so it tells the caller nothing about whether the data was stored.
HRESULT CGRTPrivateInterfaces::requestPropertiesSave()
{
    Guarded([&] {
        m_dtm->GetDataSetFunctions()->SaveRequest();
        return S_OK;
    });
    return S_OK;
}

// --- IBRENK_PrivateOnlineAccess(2) ---------------------------------------------------------
// The change-id and station calls are the ones the module makes on its
// parent: the module itself does not answer them.

HRESULT CGRTPrivateInterfaces::isChangeIDChanged(USHORT*, USHORT*)
{
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::commitChangeID(USHORT)
{
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::getNewChangeID(USHORT, LONG*)
{
    return E_NOTIMPL;
}

// The array bound in the signature is not enforced, as the parameter is a plain pointer. The
// caller must provide ZV7_IF_CONFIG_BLOCK_BYTES bytes; only null is caught. The buffer is written
// only after the data set has delivered its block.
HRESULT CGRTPrivateInterfaces::getConfigBlock(BYTE block[ZV7_IF_CONFIG_BLOCK_BYTES])
{
    if (!block)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        T_CONFIG_BLOCK stored;
        return dataSet->GetConfigBlock(&stored) && m_converter.CopyConfigBlock(stored, block);
    });
}

HRESULT CGRTPrivateInterfaces::getParameterBlock(BYTE block[ZV7_IF_PARAMETER_BLOCK_BYTES])
{
    if (!block)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        T_PARAMETER_BLOCK stored;
        return dataSet->GetParameterBlock(&stored) && m_converter.CopyParameterBlock(stored, block);
    });
}

// The caller's bytes are first copied into a local block, and the data set sees them only if that
// copy succeeds. The caller's buffer is not needed after the call.
HRESULT CGRTPrivateInterfaces::setConfigBlock(const BYTE block[ZV7_IF_CONFIG_BLOCK_BYTES])
{
    if (!block)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        T_CONFIG_BLOCK stored;
        return m_converter.CopyConfigBlock(block, &stored) && dataSet->SetConfigBlock(stored);
    });
}

HRESULT CGRTPrivateInterfaces::setParameterBlock(const BYTE block[ZV7_IF_PARAMETER_BLOCK_BYTES])
{
    if (!block)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        T_PARAMETER_BLOCK stored;
        return m_converter.CopyParameterBlock(block, &stored) && dataSet->SetParameterBlock(stored);
    });
}

HRESULT CGRTPrivateInterfaces::getProcessChannel(SHORT first, BSTR* channelName, VARIANT_BOOL* more)
{
    if (!channelName || !more)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) {
        CComBSTR name;
        if (!dataSet->GetProcessChannel(first, std::addressof(name), more))
            return false;
        // Only with *more at VARIANT_TRUE does the name pass to the caller, who then has to free
        // it. Otherwise *channelName is left untouched and the local string is freed here, so test
        // *more first.
        if (*more == VARIANT_TRUE)
            *channelName = name.Detach();
        return true;
    });
}

HRESULT CGRTPrivateInterfaces::getProcessChannelDescription(LONG channel, BSTR* description)
{
    return FetchText(description, [&](CGRTParameter* dataSet, CComBSTR* text) {
        return dataSet->GetProcessChannelDescription(channel, text);
    });
}

HRESULT CGRTPrivateInterfaces::getProcessChannelCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    return WithDataSet([&](CGRTParameter* dataSet) { return dataSet->GetProcessChannelCount(count); });
}

HRESULT CGRTPrivateInterfaces::requestOnlineAccessSave()
{
    // Offered on IBRENK_Properties2.
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::getProcessChannelByIndex(LONG index, BSTR* channelName)
{
    return FetchText(channelName, [&](CGRTParameter* dataSet, CComBSTR* name) {
        return dataSet->GetProcessChannelByIndex(index, name);
    });
}

HRESULT CGRTPrivateInterfaces::initProcessChannels(LONG value1, LONG value2, LONG value3)
{
    return WithDataSet([&](CGRTParameter* dataSet) { return dataSet->InitProcessChannels(value1, value2, value3); });
}

// All three pointers are required, even if the caller wants one length; a missing one ends the
// call before the data set is asked.
HRESULT CGRTPrivateInterfaces::getProcessDataLengths(LONG* length1, LONG* length2, LONG* length3)
{
    if (!length1 || !length2 || !length3)
        return E_POINTER;
    return WithDataSet(
        [&](CGRTParameter* dataSet) { return dataSet->GetProcessDataLengths(length1, length2, length3); });
}

// Answers without looking at its arguments, so the out value stays as the caller left it and only
// the HRESULT may be relied on. The other calls here that return E_NOTIMPL with unnamed parameters
// behave the same way.
HRESULT CGRTPrivateInterfaces::isWriteAllowed(LONG, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::getSlotCompareText(LONG, T_IF_COMPARE_TEXT*)
{
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::getModulErrorFlag(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::getKPXStateFlag(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

// Takes one of two paths. With a user interface already open, no second one is requested: the wish
// is noted in m_openRequest for getStatus to pass on, and S_OK means no more than that. With none
// open, function 2001 is requested from the DTM's functions object.
HRESULT CGRTPrivateInterfaces::openFunction()
{
    return Guarded([&] {
        if (m_dtm->IsAnyUserInterfaceOpen()) {
            m_openRequest = 1;
            return S_OK;
        }
        CDTMFunctions* functions = m_dtm->GetFunctionsObject();
        if (!functions || !functions->RequestOpenFunction(OpenedFunction))
            return E_FAIL;
        // Comes after the request has been accepted, so a refused opening returns E_FAIL without
        // leaving a registered client behind.
        RegisterOwnOnlineClient();
        return S_OK;
    });
}

HRESULT CGRTPrivateInterfaces::setChannelProtected(LONG channel, SHORT flag)
{
    return WithDataSet([&](CGRTParameter* dataSet) { return dataSet->SetChannelProtected(channel, flag); });
}

HRESULT CGRTPrivateInterfaces::startCyclicRead()
{
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::addClient(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::removeClient(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::stopCyclicRead()
{
    return E_NOTIMPL;
}

HRESULT CGRTPrivateInterfaces::isOffline(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

// --- IPQ_ISetDtmAddress ----------------------------------------------------------------------

HRESULT CGRTPrivateInterfaces::getAddressInfo(BSTR* info)
{
    if (!info)
        return E_POINTER;
    // The module's child topology keeps no address text.
    *info = ::SysAllocString(L"");
    return S_OK;
}

// Needs no data set, so it answers even when none is loaded. The limits are the fixed values 0 and
// 15, which makes 16 addresses with both ends counted.
HRESULT CGRTPrivateInterfaces::getAddressRange(BYTE* first, BYTE* last)
{
    if (!first || !last)
        return E_POINTER;
    *first = LowestChildAddress;
    *last = HighestChildAddress;
    return S_OK;
}
