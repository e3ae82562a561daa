/*
 * Serves a set of private COM interfaces by handing calls on to the CKPXParameter data set that
 * the host supplies. A typical call checks its out pointers, fetches the data set, lets it work on
 * an internal structure and converts that structure to the T_IF_ form the caller sees. Failures
 * travel back as HRESULTs, while many methods also report progress through a separate status or
 * flag. Shared state is the locked set of online client keys, which decides when online reading
 * ends, and the counters that keep the place in list reads. Uploads and downloads take a path of
 * their own, which asks the host for permission first and reports a state transition once a
 * request is accepted.
 */
#include "kpxdtm/CKPXPrivateInterfaces.h"

#include "common/helperclass/CGUID.h"
#include "dtmcore/CStatemachine.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/IKPXDtmHost.h"
#include "kpxdtm/KPXStringTable.h"

#include <memory>

namespace {

// Ties the lock to a scope, so that an early return or an exception inside the scope still
// releases it. Copying is deleted because a second guard on the same lock would unlock it twice.
// Only a reference is kept, so the critical section must outlive the guard.
class ClientsGuard {
public:
    explicit ClientsGuard(CCriticalSection& lock) : m_lock(lock) { m_lock.Lock(); }
    ~ClientsGuard() { m_lock.Unlock(); }
    ClientsGuard(const ClientsGuard&) = delete;
    ClientsGuard& operator=(const ClientsGuard&) = delete;

private:
    CCriticalSection& m_lock;
};

// Turns a client key into text that can be stored after the caller's BSTR is gone. The length
// comes from SysStringLen and not from a terminator, so characters after an embedded null still
// count. A null BSTR gives the empty text, which makes null and a zero-length BSTR the same
// client.
std::wstring KeyText(BSTR key)
{
    return key ? std::wstring(key, ::SysStringLen(key)) : std::wstring();
}

}  // namespace

using dtm_private::Answer;
using dtm_private::Guarded;

// Borrows the host: m_ownHost stays empty, so the caller keeps ownership and the host must live at
// least as long as this object is used.
CKPXPrivateInterfaces::CKPXPrivateInterfaces(IKPXDtmHost* host) : m_host(host) { }

// Takes ownership of the host. The raw pointer is read from m_ownHost because the argument is
// empty after the move. Members are initialised in the order of their declaration, so m_ownHost
// has to be declared ahead of m_host.
CKPXPrivateInterfaces::CKPXPrivateInterfaces(std::unique_ptr<IKPXDtmHost> host)
    : m_ownHost(std::move(host)), m_host(m_ownHost.get())
{
}

// Defined here, where the host's header is included, so that the unique_ptr deletes a complete
// type.
CKPXPrivateInterfaces::~CKPXPrivateInterfaces() = default;

// Gives null both when there is no host and when the host throws, so callers have one case to
// test. A result that is not null also proves that m_host is set, which is why some callers use
// m_host after this test without checking it again.
CKPXParameter* CKPXPrivateInterfaces::Parameter()
{
    try {
        return m_host ? m_host->GetParameter() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Compares with VARIANT_TRUE, which is -1, so another nonzero value counts as disabled. A missing
// host counts as disabled too.
bool CKPXPrivateInterfaces::PrivateDialogsEnabled()
{
    return m_host && m_host->GetPrivateDialogEnabled() == VARIANT_TRUE;
}

// Looks up the private interfaces only; IID_IUnknown is not among them and gets E_NOINTERFACE. An
// interface added to the class must be added to this chain as well, or clients cannot reach it.
HRESULT CKPXPrivateInterfaces::QueryPrivateInterface(const IID& iid, void** object)
{
    // The out pointer is cleared before the search, as COM expects a null pointer along with a
    // failure code.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Each cast picks the base that belongs to the requested IID. With several base interfaces
    // their addresses can differ, so storing plain this would hand out the wrong vtable.
    if (iid == IID_IDtmOnlineParameter)
        *object = static_cast<IDtmOnlineParameter*>(this);
    else if (iid == IID_IBRENK_GetHLL)
        *object = static_cast<IBRENK_GetHLL*>(this);
    else if (iid == IID_IBRENK_GetIMData)
        *object = static_cast<IBRENK_GetIMData*>(this);
    else if (iid == IID_IBRENK_Parameter)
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
    else
        return E_NOINTERFACE;
    // The caller receives a counted reference and has to release it. The count is taken through
    // OuterAddRef, the same route as a direct AddRef call.
    AddRef();
    return S_OK;
}

IUnknown* CKPXPrivateInterfaces::ControllingUnknown()
{
    return m_host ? m_host->GetControllingUnknown() : nullptr;
}

// Forwards to the outer side, as AddRef and Release do below. COM requires one identity for an
// object whichever of its interfaces is asked, so these three must keep using the same outer
// object and not count on their own.
HRESULT CKPXPrivateInterfaces::QueryInterface(REFIID riid, void** object)
{
    return OuterQueryInterface(riid, object);
}

ULONG CKPXPrivateInterfaces::AddRef()
{
    return OuterAddRef();
}

ULONG CKPXPrivateInterfaces::Release()
{
    return OuterRelease();
}

// --- Online clients and cyclic reading ---------------------------------------

void CKPXPrivateInterfaces::RegisterOwnOnlineClient()
{
    // CComBSTR overloads the & operator to give a BSTR*. GetSystemTag is therefore given the
    // object through std::addressof, while addClient, which wants a BSTR*, gets &tag.
    CComBSTR tag;
    if (Parameter() && m_host->GetSystemTag(std::addressof(tag)))
        addClient(&tag);
}

void CKPXPrivateInterfaces::UnregisterOwnOnlineClient()
{
    try {
        CComBSTR tag;
        if (Parameter() && m_host->GetSystemTag(std::addressof(tag)))
            removeClient(&tag);
    } catch (...) {
    }
}

// Registers this DTM as a client before it starts the reading, so the client set already holds its
// key when the reading begins. The result is false when there is no data set, when the start is
// refused or when something throws.
bool CKPXPrivateInterfaces::StartCyclicRead(LONG number)
{
    try {
        RegisterOwnOnlineClient();
        CKPXParameter* parameter = Parameter();
        return parameter && parameter->StartCyclicRead(number);
    } catch (...) {
        return false;
    }
}

// Without force, the stop is carried out only if a GUI observer exists and no GUI is open; having
// no observer is a refusal, just like an open GUI. With force, that test is skipped.
bool CKPXPrivateInterfaces::StopCyclicRead(bool force)
{
    try {
        if (!force && (!m_host->HasGUIObserver() || m_host->IsAnyGUIOpen()))
            return false;
        // The own client is removed first, then the online data is reset whatever other clients
        // remain. This differs from removeClient, which resets only after the last client. The
        // result of this reset is what the caller gets.
        UnregisterOwnOnlineClient();
        CKPXParameter* parameter = Parameter();
        return parameter && parameter->ResetOnlineData();
    } catch (...) {
        return false;
    }
}

// Replaces the caller's answer only when the state is 0 and a GUI is open: the reading is then
// started again and its result is returned. In other cases, and when a host query throws, the
// given answer passes through unchanged.
bool CKPXPrivateInterfaces::OnOnlineStateChanged(LONG state, bool answer)
{
    try {
        if (state == 0 && m_host->HasGUIObserver() && m_host->IsAnyGUIOpen())
            return StartCyclicRead(0);
    } catch (...) {
    }
    return answer;
}

void CKPXPrivateInterfaces::UpdateRegisterCoilNumbering()
{
    try {
        CKPXParameter* parameter = Parameter();
        // Preset to true so that starts are assigned only after the module has positively answered
        // that it is not Profibus. A failed query leaves the numbering alone.
        bool profibus = true;
        if (parameter && parameter->IsProfibusModule(&profibus) && !profibus)
            parameter->AssignRegisterCoilStarts();
    } catch (...) {
    }
}

// The count is a snapshot: other threads may add or remove clients as soon as the lock is
// released.
size_t CKPXPrivateInterfaces::OnlineClientCount()
{
    ClientsGuard guard(m_clientsLock);
    return m_onlineClients.size();
}

HRESULT CKPXPrivateInterfaces::addClient(BSTR* key)
{
    if (!key)
        return E_POINTER;
    return Guarded([&] {
        ClientsGuard guard(m_clientsLock);
        m_onlineClients.insert(KeyText(*key));
        return S_OK;
    });
}

HRESULT CKPXPrivateInterfaces::removeClient(BSTR* key)
{
    if (!key)
        return E_POINTER;
    return Guarded([&] {
        // The lock is held across the reset as well, so no client can be added between the removal
        // of the last key and the end of reading. With keys A and B, removing A erases one entry
        // but leaves B, so nothing is reset; removing B then empties the set and resets. Removing
        // an unknown key erases 0 entries and resets nothing, even if the set is empty.
        ClientsGuard guard(m_clientsLock);
        // Only the removal of the last client ends the station's online reading.
        if (m_onlineClients.erase(KeyText(*key)) == 1 && m_onlineClients.empty())
            if (CKPXParameter* parameter = Parameter())
                parameter->ResetOnlineData();
        // An unknown key or a missing data set is still a success, so a client may remove itself
        // more than once.
        return S_OK;
    });
}

HRESULT CKPXPrivateInterfaces::startCyclicRead()
{
    return Answer(StartCyclicRead(0));
}

HRESULT CKPXPrivateInterfaces::stopCyclicRead()
{
    // Passes false for force, so an outside caller cannot stop the reading while a GUI is open; it
    // gets the negative answer instead.
    return Answer(StopCyclicRead(false));
}

// --- Shared steps ---------------------------------------------------------------

bool CKPXPrivateInterfaces::PassOnlineGate(CKPXParameter* parameter, LONG*, HRESULT* answer)
{
    // A link failure not told yet is told first, by the read itself; the
    // read after it starts the station's reading again.
    if ((parameter && parameter->HasLinkFailed()) || StartCyclicRead(0))
        return true;
    *answer = E_FAIL;
    // The answer is written on this path only; after a true result the caller must not read it.
    return false;
}

// --- IDtmOnlineParameter --------------------------------------------------------

template <class Body>
HRESULT CKPXPrivateInterfaces::Transfer(VARIANT_BOOL* result, Body&& body)
{
    // Common frame of cancel, download and upload: permission, data set, the action itself, then
    // the transition. The body runs only after the first two have passed, so it may use its
    // parameter without a null test.
    if (!result)
        return E_FAIL;
    return Guarded([&] {
        if (!m_host->IsAllowed(DtmOperation::OnlineParameter)) {
            *result = VARIANT_FALSE;
            // A refusal by the host is a completed call with a negative result, not an error;
            // callers have to look at *result as well as the HRESULT.
            return S_OK;
        }
        CKPXParameter* parameter = Parameter();
        if (!parameter)
            return E_FAIL;
        const HRESULT hr = body(parameter);
        // Both signs are needed, because S_OK with VARIANT_FALSE means that nothing was accepted.
        // The transition comes after the body so that a failed action does not move the state.
        if (hr == S_OK && *result == VARIANT_TRUE)
            m_host->Transition(DtmOperation::OnlineParameter);
        return hr;
    });
}

HRESULT CKPXPrivateInterfaces::CancelAction(BSTR invokeId, VARIANT_BOOL* result)
{
    return Transfer(result, [&](CKPXParameter* parameter) { return parameter->CancelAction(invokeId, result); });
}

// Picks one of three ways from the station test. Passed with pending 0 downloads at once. Pending
// 1 queues the request, whether the test passed or not, and already answers VARIANT_TRUE. What
// remains, such as not passed with pending 0, or pending 2, goes to FinishDownload with false.
HRESULT CKPXPrivateInterfaces::DownloadByDiagnosis(CKPXParameter* parameter, BSTR invokeId, BSTR parameterPath,
                                                   VARIANT_BOOL* result)
{
    BYTE pending = 0;
    const bool passed = parameter->ReadStationDiagnosis(DownloadTestKind, &pending);
    if (passed && pending == 0)
        return parameter->DownloadRequest(invokeId, parameterPath, result);
    try {
        // The conversion stands inside the try block because it throws for a malformed id. The
        // direct download above passes the raw BSTR on and does not need it.
        const CGUID id{CComBSTR(invokeId)};
        if (pending == 1) {
            if (!parameter->QueueDownloadRequest(id, CComBSTR(parameterPath)))
                return E_FAIL;
            *result = VARIANT_TRUE;
            return S_OK;
        }
        return parameter->FinishDownload(false, id, result);
    } catch (...) {
        // An invoke id that is no GUID.
        *result = VARIANT_FALSE;
        return E_FAIL;
    }
}

// The result is preset to false so that paths which leave without writing it do not hand back an
// old value. The null test is needed here because Transfer checks the pointer only later.
HRESULT CKPXPrivateInterfaces::DownloadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result)
{
    if (result)
        *result = VARIANT_FALSE;
    return Transfer(result, [&](CKPXParameter* parameter) {
        return DownloadByDiagnosis(parameter, invokeId, parameterPath, result);
    });
}

HRESULT CKPXPrivateInterfaces::UploadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result)
{
    if (result)
        *result = VARIANT_FALSE;
    return Transfer(result, [&](CKPXParameter* parameter) {
        // Unlike in the download, there is no local catch: a bad invoke id leaves the body as an
        // exception, inside the Guarded call of Transfer, and *result keeps its preset false.
        const CGUID id{CComBSTR(invokeId)};
        if (!parameter->StartUpload(id, CComBSTR(parameterPath)))
            return E_FAIL;
        *result = VARIANT_TRUE;
        return S_OK;
    });
}

// --- IBRENK_GetHLL, IBRENK_GetIMData ------------------------------------------

HRESULT CKPXPrivateInterfaces::getHLLData(BYTE bFirst, LONG modul, LONG* errorCode, T_IF_HLL_DATA* hll)
{
    if (!errorCode || !hll)
        return E_POINTER;
    return WithDataSet(
        [&](CKPXParameter* dataSet) { return Answer(dataSet->GetHartLiveList(bFirst, modul, errorCode, hll)); });
}

// The record is marked invalid before anything can fail, so a caller that looks only at dataValid
// does not use old contents. The private flag is filled before the data is read and is therefore
// set even when the read ends in E_FAIL.
HRESULT CKPXPrivateInterfaces::getIMData(BYTE bFirst, LONG slot, LONG* errorCode, T_IF_IM_INFORMATION* imData,
                                         VARIANT_BOOL* privateEnabled)
{
    if (!errorCode || !imData || !privateEnabled)
        return E_POINTER;
    imData->dataValid = 0;
    return Guarded([&] {
        *privateEnabled = m_host->GetPrivateDialogEnabled();
        CKPXParameter* parameter = Parameter();
        T_IM_LIST_ENTRY entry;
        if (!parameter || !parameter->GetIMData(bFirst, slot, errorCode, &entry))
            return E_FAIL;
        return Answer(m_converter.Convert(entry, imData));
    });
}

// --- IBRENK_Parameter ----------------------------------------------------------

HRESULT CKPXPrivateInterfaces::getParameter(BYTE mode, BYTE first, T_IF_PARAMETER* parameter, LONG* status)
{
    return ReadOnline<T_ZV7_VALUE>(parameter, status, [&](CKPXParameter* dataSet, T_ZV7_VALUE* value, LONG* s) {
        // The order changes here: the interface takes mode before first, the data set takes first
        // before mode. Both are BYTE, so the compiler would not notice a mix-up. The signal and
        // diagnosis reads have the same swap.
        return dataSet->ReadParameterValue(first, mode, value, s);
    });
}

// Shared by the parameter and signal lists. The position comes in as a counter reference, so each
// list keeps its own place and reading one does not move the other.
HRESULT CKPXPrivateInterfaces::Choice(std::atomic<ULONG>& counter, BYTE first, LONG choiceList, T_IF_CHOICE* choice,
                                      LONG* status)
{
    return Enumerate<T_CHOICE_ENTRY>(counter, first, choice, status,
                                     [&](CKPXParameter* dataSet, ULONG at, T_CHOICE_ENTRY* entry, LONG* s) {
                                         return dataSet->GetChoiceInformation(at, choiceList, entry, s);
                                     });
}

HRESULT CKPXPrivateInterfaces::getParameterChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status)
{
    return Choice(m_parameterChoice, first, choiceList, choice, status);
}

// The value is converted before the lambda runs, so the data set sees only the internal form. The
// lambda passes on the caller's own status pointer, where the reads use one handed to them.
HRESULT CKPXPrivateInterfaces::setParameter(BYTE mode, T_IF_PARAMETER_VALUE value, LONG* status)
{
    return WriteOnline(value, status, [&](CKPXParameter* dataSet, const T_ZV7_VALUE& written) {
        return dataSet->WriteParameterValue(mode, written, status);
    });
}

HRESULT CKPXPrivateInterfaces::getOperationMode(BYTE first, T_IF_OPERATION_MODE* operationMode, LONG* status)
{
    return Enumerate<T_OPERATION_MODE_ENTRY>(m_operationMode, first, operationMode, status,
                                             [](CKPXParameter* dataSet, ULONG at, T_OPERATION_MODE_ENTRY* entry,
                                                LONG* s) { return dataSet->GetOperationMode(at, entry, s); });
}

// The type number is copied because the module record is local and goes away on return; the caller
// owns the new BSTR and must free it.
HRESULT CKPXPrivateInterfaces::getModulType(BSTR* typeNumber)
{
    if (!typeNumber)
        return E_POINTER;
    return Guarded([&] {
        CKPXParameter* parameter = Parameter();
        T_ZV7_MODULINFO module;
        if (!parameter || !parameter->GetModuleInformation(&module))
            return E_FAIL;
        *typeNumber = module.sTypNumber.Copy();
        return S_OK;
    });
}

// Both fields are filled only after the data set has answered, so a failed call leaves the
// caller's structure as it was.
HRESULT CKPXPrivateInterfaces::getBusAddress(T_IF_BUS_ADDRESS* address)
{
    if (!address)
        return E_POINTER;
    return Guarded([&] {
        CKPXParameter* parameter = Parameter();
        LONG busAddress = 0;
        BYTE readOnly = 1;
        if (!parameter || !parameter->GetParameterAccess(&busAddress, &readOnly))
            return E_FAIL;
        address->address = static_cast<ULONG>(busAddress);
        address->bReadOnly = readOnly;
        return S_OK;
    });
}

HRESULT CKPXPrivateInterfaces::getName(T_IF_NAME* name)
{
    return Fetch<T_DEVICE_NAME>(
        name, [](CKPXParameter* dataSet, T_DEVICE_NAME* stored) { return dataSet->GetDeviceName(stored); });
}

// A null name is rejected before the data set is reached, so it cannot be stored as an empty one.
// The temporary BSTR lasts until SetDeviceName returns.
HRESULT CKPXPrivateInterfaces::setName(T_IF_NAME name)
{
    if (!name.name)
        return E_POINTER;
    return WithDataSet([&](CKPXParameter* dataSet) { return Answer(dataSet->SetDeviceName(CComBSTR(name.name))); });
}

HRESULT CKPXPrivateInterfaces::setOperationMode(LONG)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::setBusAddress(ULONG address)
{
    return WithDataSet(
        [&](CKPXParameter* dataSet) { return Answer(dataSet->SetBusAddress(static_cast<LONG>(address))); });
}

// --- IBRENK_Signal ---------------------------------------------------------------

HRESULT CKPXPrivateInterfaces::getSignal(BYTE mode, BYTE first, T_IF_SIGNAL* signal, LONG* status)
{
    return ReadOnline<T_ZV7_VALUE>(signal, status, [&](CKPXParameter* dataSet, T_ZV7_VALUE* value, LONG* s) {
        return dataSet->ReadSignalValue(first, mode, value, s);
    });
}

HRESULT CKPXPrivateInterfaces::setSignal(BYTE mode, T_IF_SIGNAL_VALUE value, LONG* status)
{
    return WriteOnline(value, status, [&](CKPXParameter* dataSet, const T_ZV7_VALUE& written) {
        return dataSet->WriteSignalValue(mode, written, status);
    });
}

HRESULT CKPXPrivateInterfaces::getSignalParameter(BYTE, BYTE, ULONG, T_IF_PARAMETER*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::setSignalParameter(BYTE, ULONG, T_IF_PARAMETER_VALUE, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::getSignalDiagnosis(BYTE, BYTE, ULONG, T_IF_DIAGNOSIS*, LONG*)
{
    return E_NOTIMPL;
}

// Uses m_signalChoice and not the counter of getParameterChoice, so a client may interleave the
// two lists.
HRESULT CKPXPrivateInterfaces::getSignalChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status)
{
    return Choice(m_signalChoice, first, choiceList, choice, status);
}

// --- IBRENK_Diagnostics ------------------------------------------------------------

HRESULT CKPXPrivateInterfaces::getDiagnosis(BYTE mode, BYTE first, T_IF_DIAGNOSIS* diagnosis, LONG* status)
{
    return ReadOnline<T_ZV7_VALUE>(diagnosis, status, [&](CKPXParameter* dataSet, T_ZV7_VALUE* value, LONG* s) {
        return dataSet->ReadDiagnosisValue(first, mode, value, s);
    });
}

HRESULT CKPXPrivateInterfaces::getStationState(T_IF_STATION_STATE* state, LONG* status)
{
    return ReadOnline<T_KPX_DIAGNOSIS>(state, status, [](CKPXParameter* dataSet, T_KPX_DIAGNOSIS* diagnosis, LONG* s) {
        return dataSet->ReadKpxDiagnosis(diagnosis, s);
    });
}

// --- IBRENK_Properties ----------------------------------------------------------

HRESULT CKPXPrivateInterfaces::getConnectionPicture(BSTR* path, VARIANT_BOOL* found)
{
    if (!path || !found)
        return E_POINTER;
    return Guarded([&] {
        CKPXParameter* parameter = Parameter();
        // The picture path is held by a CComBSTR until success is certain, then detached: the
        // caller becomes the owner and the destructor has nothing to free. On failure neither
        // output is written.
        CComBSTR picture;
        if (!parameter || !parameter->GetConnectionPicture(std::addressof(picture)))
            return E_FAIL;
        *path = picture.Detach();
        *found = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT CKPXPrivateInterfaces::getAboutInfo(T_IF_ABOUT_INFO* about)
{
    if (!about)
        return E_POINTER;
    return Guarded([&] {
        CKPXParameter* parameter = Parameter();
        T_ID_TEXT database;
        if (!parameter || !parameter->GetDatabaseVersion(&database))
            return E_FAIL;
        // The database version is required, the language is not: the result of GetLanguage is
        // ignored, and 1 stays in force if the call leaves the variable untouched.
        LONG language = 1;
        parameter->GetLanguage(&language);
        return Answer(m_converter.ConvertAboutInfo(&KPXStrings, language, KPX_TEXT_ABOUT_FIRST, database, 1,
                                                   m_host->GetPrivateDialogEnabled(), about));
    });
}

HRESULT CKPXPrivateInterfaces::getIMRecord(T_IF_IM_INFORMATION*, LONG*)
{
    return E_FAIL;
}

HRESULT CKPXPrivateInterfaces::getComment(T_IF_COMMENT* comment)
{
    return Fetch<T_COMMENT>(comment,
                            [](CKPXParameter* dataSet, T_COMMENT* stored) { return dataSet->GetComment(stored); });
}

// The three conditions run from left to right, so a failed conversion never reaches SetComment
// with a partly filled structure. setLabelSettings works the same way.
HRESULT CKPXPrivateInterfaces::setComment(T_IF_COMMENT comment)
{
    return Guarded([&] {
        CKPXParameter* parameter = Parameter();
        T_COMMENT stored;
        // A comment the data set did not store is no success.
        return Answer(parameter && m_converter.Convert(comment, &stored) && parameter->SetComment(stored));
    });
}

// Labels are available only while private dialogs are enabled; otherwise the call fails without
// asking the data set.
HRESULT CKPXPrivateInterfaces::getModulLabel(VARIANT_BOOL first, T_IF_MODUL_LABEL* label, LONG* status)
{
    if (!label || !status)
        return E_POINTER;
    return Guarded([&] {
        CKPXParameter* parameter = Parameter();
        if (!PrivateDialogsEnabled() || !parameter)
            return E_FAIL;
        T_MODUL_LABEL stored;
        // Only VARIANT_TRUE (-1) restarts the list. A caller that passes 1 gets 0 here, which
        // means continue.
        if (!parameter->GetModulLabel(first == VARIANT_TRUE ? 1 : 0, &stored, status))
            return E_FAIL;
        return Answer(m_converter.Convert(stored, label));
    });
}

HRESULT CKPXPrivateInterfaces::getLabelSettings(T_IF_LABEL_SETTINGS* settings)
{
    return Fetch<T_LABEL_PRINT_SETTINGS>(settings, [](CKPXParameter* dataSet, T_LABEL_PRINT_SETTINGS* stored) {
        return dataSet->GetLabelSettings(stored);
    });
}

HRESULT CKPXPrivateInterfaces::setLabelSettings(T_IF_LABEL_SETTINGS settings)
{
    return Guarded([&] {
        CKPXParameter* parameter = Parameter();
        T_LABEL_PRINT_SETTINGS stored;
        return Answer(parameter && m_converter.Convert(settings, &stored) && parameter->SetLabelSettings(stored));
    });
}

HRESULT CKPXPrivateInterfaces::getStatus(LONG functionId, T_IF_STATUS* status)
{
    return Fetch<T_DTM_STATUS>(
        status, [&](CKPXParameter* dataSet, T_DTM_STATUS* stored) { return dataSet->GetStatus(functionId, stored); });
}

HRESULT CKPXPrivateInterfaces::getText(LONG textId, T_IF_TEXT* text)
{
    return Fetch<T_HWDB_TEXT>(
        text, [&](CKPXParameter* dataSet, T_HWDB_TEXT* stored) { return dataSet->GetHwdbText(textId, stored); });
}

HRESULT CKPXPrivateInterfaces::getDeviceInfo(T_IF_DEVICE_INFO* info)
{
    if (!info)
        return E_POINTER;
    return Guarded([&] {
        CKPXParameter* parameter = Parameter();
        if (!parameter)
            return E_FAIL;
        // Done before the description is read, so that a module that is not Profibus has its
        // starts assigned by then. Errors in this step are swallowed and do not stop the
        // description.
        UpdateRegisterCoilNumbering();
        T_DEVICE_INFO description;
        if (!parameter->GetModuleDescription(&description))
            return E_FAIL;
        return Answer(m_converter.Convert(description, info));
    });
}

// Two results come back: the HRESULT tells whether the call worked, and *locked carries what the
// data set reports about the lock. unlockDataSet follows the same pattern.
HRESULT CKPXPrivateInterfaces::lockDataSet(VARIANT_BOOL* locked)
{
    if (!locked)
        return E_POINTER;
    return WithDataSet([&](CKPXParameter* dataSet) { return Answer(dataSet->LockDataSet(locked)); });
}

HRESULT CKPXPrivateInterfaces::unlockDataSet(VARIANT_BOOL* unlocked)
{
    if (!unlocked)
        return E_POINTER;
    return WithDataSet([&](CKPXParameter* dataSet) { return Answer(dataSet->UnlockDataSet(unlocked)); });
}

HRESULT CKPXPrivateInterfaces::getSignalListEntry(VARIANT_BOOL, T_IF_SIGNAL_LIST_ENTRY*, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::setSignalListEntry(T_IF_SIGNAL_LIST_ENTRY, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::getModuleConfigBMCP(T_IF_BMCP_CONFIG*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::getSignalItem(BYTE, T_IF_SIGNAL_ITEM*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::invokeFunction(LONG documentId)
{
    return WithDataSet([&](CKPXParameter* dataSet) { return Answer(dataSet->PrintDocumentation(documentId)); });
}

// Goes through UploadRequest with the DTM's own invoke id, so the permission check and the
// transition apply just as for a request from outside. The outer Guarded also covers the creation
// of the two strings. requestDownload does the same for the other direction.
HRESULT CKPXPrivateInterfaces::requestUpload(VARIANT_BOOL* accepted)
{
    if (!accepted)
        return E_POINTER;
    return Guarded([&] {
        CComBSTR invokeId(CKPXParameter::OwnInvokeId);
        CComBSTR path(OwnParameterPath);
        return UploadRequest(invokeId, path, accepted);
    });
}

HRESULT CKPXPrivateInterfaces::requestDownload(VARIANT_BOOL* accepted)
{
    if (!accepted)
        return E_POINTER;
    return Guarded([&] {
        CComBSTR invokeId(CKPXParameter::OwnInvokeId);
        CComBSTR path(OwnParameterPath);
        return DownloadRequest(invokeId, path, accepted);
    });
}

HRESULT CKPXPrivateInterfaces::getHelpFile(BSTR* path)
{
    if (!path)
        return E_POINTER;
    return Guarded([&] {
        CComBSTR file(L"");
        // With private dialogs disabled the data set is not asked, and the initial text is
        // returned with S_OK. A missing help file path is an error only when they are enabled.
        if (PrivateDialogsEnabled()) {
            CKPXParameter* parameter = Parameter();
            if (!parameter || !parameter->GetHelpFilePath(std::addressof(file)))
                return E_FAIL;
        }
        *path = file.Detach();
        return S_OK;
    });
}

HRESULT CKPXPrivateInterfaces::isEthernet(VARIANT_BOOL* ethernet)
{
    if (!ethernet)
        return E_POINTER;
    return Guarded([&] {
        CKPXParameter* parameter = Parameter();
        // A released host is refused before the module is queried, even if a data set can still be
        // fetched.
        if (m_host->IsReleased() || !parameter)
            return E_FAIL;
        return Answer(parameter->IsEthernetModule(ethernet));
    });
}

HRESULT CKPXPrivateInterfaces::getRegisterCoilRanges(T_IF_REGISTER_COIL_RANGES*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::setRegisterCoilStart(LONG, LONG)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::openSlotFunction(LONG slot)
{
    return WithDataSet([&](CKPXParameter* dataSet) { return Answer(dataSet->OpenSlotFunction(slot)); });
}

HRESULT CKPXPrivateInterfaces::getModulInfo(ULONG slot, T_IF_MODUL_INFO* info, LONG* status)
{
    if (!info || !status)
        return E_POINTER;
    // Compared while still unsigned: 0xFFFFFFFF ends the list here, whereas after the cast to LONG
    // it would be slot -1. The end is reported through the status with S_OK, so a client can count
    // slots upwards until it sees StatusEnd.
    if (slot > LastSlot) {
        *status = CKPXParameter::StatusEnd;
        return S_OK;
    }
    return Guarded([&] {
        CKPXParameter* parameter = Parameter();
        T_MODUL_RECORD module;
        if (!parameter || !parameter->GetModulInfo(static_cast<LONG>(slot), &module, status))
            return E_FAIL;
        // S_OK does not mean that info is filled. With another status it is left untouched, so
        // callers must test the status before they read it.
        if (*status != CKPXParameter::StatusDelivered)
            return S_OK;
        return Answer(m_converter.Convert(module, info));
    });
}

// --- IBRENK_PrivateOnlineAccess(2) ------------------------------------------------

HRESULT CKPXPrivateInterfaces::isChangeIDChanged(USHORT* changed, USHORT* changeId)
{
    if (!changed || !changeId)
        return E_POINTER;
    return Guarded([&] {
        CKPXParameter* parameter = Parameter();
        // The comparison needs the station's reading to run, so it is started first, which also
        // registers the own client. If the start fails, the change id is not queried.
        if (!parameter || !StartCyclicRead(0))
            return E_FAIL;
        return parameter->IsChangeIDChanged(changed, changeId);
    });
}

HRESULT CKPXPrivateInterfaces::commitChangeID(USHORT keep)
{
    return WithDataSet([&](CKPXParameter* dataSet) { return dataSet->CommitChangeID(keep); });
}

HRESULT CKPXPrivateInterfaces::getNewChangeID(USHORT value, LONG* changeId)
{
    if (!changeId)
        return E_POINTER;
    return WithDataSet([&](CKPXParameter* dataSet) { return dataSet->GetNewChangeID(value, changeId); });
}

HRESULT CKPXPrivateInterfaces::getConfigBlock(BYTE*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::getParameterBlock(BYTE*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::setConfigBlock(const BYTE*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::setParameterBlock(const BYTE*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::getProcessChannel(SHORT, BSTR*, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::getProcessChannelDescription(LONG, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::getProcessChannelCount(LONG*)
{
    return E_NOTIMPL;
}

// Only notifies the data set that parameters have changed; it does not report whether anything was
// saved. Without a data set there is nothing to notify, and the answer is still S_OK.
HRESULT CKPXPrivateInterfaces::requestSave()
{
    return Guarded([&] {
        if (CKPXParameter* parameter = Parameter())
            parameter->NotifyParameterChanged();
        return S_OK;
    });
}

HRESULT CKPXPrivateInterfaces::getProcessChannelByIndex(LONG, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::initProcessChannels(LONG, LONG, LONG)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::getProcessDataLengths(LONG*, LONG*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::isWriteAllowed(LONG kind, VARIANT_BOOL* allowed)
{
    if (!allowed)
        return E_POINTER;
    return Guarded([&] {
        CKPXParameter* parameter = Parameter();
        if (!parameter)
            return E_FAIL;
        // Uses the same station test as the download but drops the pending value, so only passed
        // or not passed is reported. A test that does not pass is S_OK with VARIANT_FALSE; E_FAIL
        // here stands for a missing data set.
        BYTE pending = 0;
        *allowed = parameter->ReadStationDiagnosis(kind, &pending) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT CKPXPrivateInterfaces::getSlotCompareText(LONG slot, T_IF_COMPARE_TEXT* compare)
{
    return Fetch<T_COMPARE_TEXT>(compare, [&](CKPXParameter* dataSet, T_COMPARE_TEXT* stored) {
        return dataSet->GetSlotCompareResult(slot, stored);
    });
}

// The data set's HRESULT is returned as it is, without Answer, since GetModulErrorFlag does not
// give a bool. The same holds for getKPXStateFlag and isOffline.
HRESULT CKPXPrivateInterfaces::getModulErrorFlag(VARIANT_BOOL* error)
{
    if (!error)
        return E_POINTER;
    return WithDataSet([&](CKPXParameter* dataSet) { return dataSet->GetModulErrorFlag(error); });
}

HRESULT CKPXPrivateInterfaces::getKPXStateFlag(VARIANT_BOOL* flag)
{
    if (!flag)
        return E_POINTER;
    return WithDataSet([&](CKPXParameter* dataSet) { return dataSet->GetKPXStateFlag(flag); });
}

HRESULT CKPXPrivateInterfaces::openFunction()
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::setChannelProtected(LONG, SHORT)
{
    return E_NOTIMPL;
}

HRESULT CKPXPrivateInterfaces::isOffline(VARIANT_BOOL* offline)
{
    if (!offline)
        return E_POINTER;
    return WithDataSet([&](CKPXParameter* dataSet) { return dataSet->IsOffline(offline); });
}
