// The data set with its station online: the frame's upload and download
// requests, the ones that wait for the station's first diagnosis, the
// hooks through which the station diagnosis reports the station's state,
// and the diagnosis documents built from that state.
#include "kpxdtm/CKPXParameter.h"

#include "common/helperclass/CAccessRights.h"
#include "common/helperclass/CDebugLogger.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "kpxdtm/CChangeID.h"
#include "kpxdtm/CKPXCommunication.h"
#include "kpxdtm/CKPXOnlineParameter.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameDialog.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/ProfibusManufacturer.h"
#include "servicebus/CZV7ServiceBusDiagnose.h"
#include "servicebus/CZV7ServiceBusHLL.h"
#include "servicebus/CZV7ServiceBusIM.h"
#include "dtmcore/COfflineCompare.h"
#include "servicebus/CZV7ServiceBusOnlineCompare.h"

namespace {

// The central module's PROFIBUS identity.
constexpr WORD CentralModuleIdentNumber = 0x049A;
constexpr const wchar_t* ProfibusDpV1Protocol = L"036D1499-387B-11D4-86E1-00E0987270B9";
constexpr LONG IdentKindDp = 1;
// GetOnlineCompareDocument picks one of these three codes when it can give no compare result; the
// DTM specific one is sent with a text that says why.
constexpr LONG CommunicationErrorBusy = 1;
constexpr LONG CommunicationErrorNoConnection = 3;
constexpr LONG CommunicationErrorDtmSpecific = 8;
// "Data not available": the online compare before the station was read.
constexpr LONG TextDataNotAvailable = 222;
constexpr LONG CompareEqual = 0;
constexpr LONG CompareNotEqual = 1;
constexpr LONG DeviceStatusGood = 0;
constexpr LONG DeviceStatusUnknown = 2;
constexpr LONG MessageInformation = 1;
constexpr LONG ButtonsOk = 1;
constexpr LONG DefaultButton = 4;
constexpr ULONG RightsPlanning = 3;

// A null id, or one whose conversion to a GUID throws, counts as foreign, so FinishRequest still
// reports it to the frame instead of dropping it.
bool IsOwnId(const CComBSTR& id)
{
    try {
        return id.m_str && CGUID(id) == CGUID(CKPXParameter::OwnInvokeId);
    } catch (...) {
        return false;
    }
}

}  // namespace

// Needs m_onlineParameter, m_changeId and m_database to be in place already, because their raw
// pointers are handed on here. The compare and the identification get the address of a member, not
// its value, so this object must outlive both.
void CKPXParameter::CreateOnlineObjects()
{
    // The online compare asks the online parameter object for its checks.
    m_checksHolder = m_onlineParameter.get();
    m_onlineParameter->SetOwner(this);
    m_rights = std::make_unique<CAccessRights>(GetDataSetFunctions(), GetLanguageResources(),
                                               CAccessRights::CentralModuleDenialTextId);
    m_diagnosis = std::make_unique<CZV7ServiceBusDiagnose>(this, this, m_changeId.get(), GetLanguageResources());
    m_onlineCompare = std::make_unique<CZV7ServiceBusOnlineCompare>(&m_checksHolder);
    m_liveList = std::make_unique<CZV7ServiceBusHLL>();
    m_identification = std::make_unique<CZV7ServiceBusIM>(&m_selectedSlot, m_database.get(), GetLanguageResources());
}

// --- the road ------------------------------------------------------------------------

CKPXCommunication* CKPXParameter::GetCommunication() const
{
    // There are two levels of pointer: the holder may be missing, or be there and still point to
    // no communication. Both give null. Callers keep the result in a local, so that their null
    // test and their call use the same pointer.
    CKPXCommunication* const* holder = m_communicationHolder.load();
    return holder ? *holder : nullptr;
}

// False covers a missing communication as well as a write the communication turned down; the
// caller cannot tell the two apart.
bool CKPXParameter::ServicebusWrite(IServicebusAdapterResponse* sink, unsigned int kind, BYTE length, const BYTE* data)
{
    CKPXCommunication* communication = GetCommunication();
    return communication && communication->ServicebusWrite(sink, kind, length, data);
}

bool CKPXParameter::ServicebusRead(IServicebusAdapterResponse* sink, unsigned int kind)
{
    CKPXCommunication* communication = GetCommunication();
    return communication && communication->ServicebusRead(sink, kind);
}

bool CKPXParameter::IsCommunicationSet() const
{
    CKPXCommunication* communication = GetCommunication();
    return communication && communication->IsCommunicationSet();
}

// Differs from IsCommunicationSet: this one asks whether the service bus has reported an error.
// Without a communication the link counts as bad.
bool CKPXParameter::IsLinkGood() const
{
    CKPXCommunication* communication = GetCommunication();
    return communication && !communication->HasServicebusError();
}

E_IF_BRENK_LANGUAGE_INDEX CKPXParameter::CatalogueLanguage() const
{
    // English is set beforehand and stays in force if GetLanguage leaves the variable untouched,
    // since its return value is not looked at.
    LONG language = E_IF_BRENK_LANGUAGE_INDEX_ENGLISH;
    GetLanguage(&language);
    return static_cast<E_IF_BRENK_LANGUAGE_INDEX>(language);
}

// If the text cannot be loaded nothing is sent, and the caller is not told. std::addressof yields
// a plain CComBSTR pointer whatever operator& the class defines.
void CKPXParameter::SendErrorText(LONG textId)
{
    CComBSTR text;
    CLanguageResources* language = GetLanguageResources();
    if (language && language->LoadText(textId, std::addressof(text)))
        SendErrorMessage(text);
}

// Exceptions end here, so a failing message cannot stop the caller from clearing its marks and
// reporting the end of the request.
void CKPXParameter::SendErrorMessage(const CComBSTR& text)
{
    try {
        CDtmProperties* properties = GetProperties();
        // Straight to the frame: the message must come before the transfer's end.
        if (CComPtr<IFrameEvents> events = FrameEventsOf(properties))
            events->OnErrorMessage(properties->GetSystemTag(), text);
    } catch (...) {
    }
}

void CKPXParameter::ShowUserMessage(LONG textId)
{
    CComBSTR text;
    CLanguageResources* language = GetLanguageResources();
    if (language && language->LoadText(textId, std::addressof(text)))
        ShowUserMessageText(text);
}

// Without properties, XML helper, container or dialog interface the message is dropped silently.
// The user's answer is fetched because the call needs a place for it, but it is not evaluated.
void CKPXParameter::ShowUserMessageText(const CComBSTR& text)
{
    try {
        CDtmProperties* properties = GetProperties();
        FDTXMLMsg* xml = GetXmlMsg();
        if (!properties || !xml)
            return;
        CComBSTR message;
        if (!xml->CreateUserMessage(MessageInformation, ButtonsOk, DefaultButton, text, text, message))
            return;
        CComPtr<IFrameDialog> dialog;
        if (CComPtr<IFrameContainer> container = properties->GetContainer())
            container->QueryInterface(IID_IFrameDialog, reinterpret_cast<void**>(&dialog));
        CComBSTR answer;
        if (dialog)
            dialog->UserDialog(properties->GetSystemTag(), message, &answer);
    } catch (...) {
    }
}

// Until CreateOnlineObjects has made m_rights, this and HasAccess deny everything.
bool CKPXParameter::CheckAccess(ULONG kind, bool showMessage)
{
    return m_rights && m_rights->CheckAccess(kind, showMessage);
}

bool CKPXParameter::HasAccess(LONG kind)
{
    return m_rights && m_rights->HasAccess(kind);
}

bool CKPXParameter::ChangeIdConsistent()
{
    SHORT consistent = 0;
    SHORT reading = 0;
    // A failing IsChanged counts as inconsistent. The reading flag is fetched only because the
    // call requires it.
    return m_changeId->IsChanged(&consistent, &reading) == S_OK && consistent != 0;
}

bool CKPXParameter::TakeCentralModule(LONG moduleId)
{
    // The id is stored before the collections are built and stays stored even if that fails and
    // false is returned.
    m_moduleId = moduleId;
    return EnsureModuleCollections();
}

void CKPXParameter::UpdateState(LONG state, LONG modified)
{
    SetState(state, modified);
    // A transfer ended well: the online compare reads the station again.
    if (state == StateLoaded)
        m_onlineCompare->MarkStale();
}

// --- requests ------------------------------------------------------------------------

HRESULT CKPXParameter::UploadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result)
{
    GetModuleLogger().LogWide(L"[CKPXParameter::UploadRequest] Called");
    try {
        {
            // The inner block releases the guard before the online parameter is called.
            // OnCommunicationError takes the same non-recursive mutex to read this id, so holding
            // it across the call could block a callback.
            std::lock_guard<std::mutex> hold(m_pendingGuard);
            m_uploadId = invokeId;
        }
        m_onlineParameter->SetOwner(this);
        return m_onlineParameter->UploadRequest(invokeId, parameterPath, result);
    } catch (...) {
        return E_FAIL;
    }
}

// A missing right gives S_OK with *result VARIANT_FALSE, so callers must test both the return
// value and *result, as StartPendingDownload does. The stored id is what OnCommunicationError
// later uses to cancel a running download.
HRESULT CKPXParameter::DownloadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    try {
        *result = VARIANT_FALSE;
        // A download changes the station: the planning engineer's right.
        if (!CheckAccess(RightsPlanning, true))
            return S_OK;
        {
            std::lock_guard<std::mutex> hold(m_pendingGuard);
            m_downloadId = invokeId;
        }
        m_onlineParameter->SetOwner(this);
        // Marked before the telegram goes: a fast answer ends the download
        // (and clears the mark) before the request returns.
        m_pendingDownload.store(0);
        m_downloadStarted.store(DownloadWaiting);
        const HRESULT hr = m_onlineParameter->DownloadRequest(invokeId, parameterPath, result);
        // A request that was not accepted takes its own mark back. The exchange changes the value
        // only while it is still DownloadWaiting, so a mark already cleared by
        // OnCommunicationError or ClearPendingRequests is left at 0.
        LONG started = DownloadWaiting;
        if (*result != VARIANT_TRUE)
            m_downloadStarted.compare_exchange_strong(started, 0);
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXParameter::CancelAction(BSTR invokeId, VARIANT_BOOL* result)
{
    try {
        // The marks go first, so that a diagnosis answer arriving now finds nothing waiting and
        // does not start a request that was just cancelled. This drops both directions, whichever
        // invoke id was passed.
        ClearPendingRequests();
        m_onlineParameter->SetOwner(this);
        return m_onlineParameter->CancelAction(invokeId, result);
    } catch (...) {
        return E_FAIL;
    }
}

// Resets the marks only; the stored ids and paths remain but no longer count as waiting. The frame
// hears nothing from here, so whoever needs to report an end calls FinishRequest as well.
void CKPXParameter::ClearPendingRequests()
{
    m_pendingDownload.store(0);
    m_downloadStarted.store(0);
    m_pendingUpload.store(0);
}

// Stores a download that OnDiagnosisRead will start. True means the request is taken care of,
// which includes the missing right: there the failure has already been reported through
// FailPendingRequest. Unlike QueueUploadRequest it does not start the cyclic reading itself.
bool CKPXParameter::QueueDownloadRequest(CGUID invokeId, CComBSTR parameterPath)
{
    try {
        if (!CheckAccess(RightsPlanning, true)) {
            VARIANT_BOOL result = VARIANT_FALSE;
            FailPendingRequest(false, invokeId, &result);
            return true;
        }
        LONG none = 0;
        // The guard is held from before the mark is set until id and path are written. A diagnosis
        // answer that sees the new mark must take the same guard in StartPendingDownload, so it
        // waits and then reads a matching pair.
        std::lock_guard<std::mutex> hold(m_pendingGuard);
        // Only the step from 0 to DownloadWaiting succeeds. If a download is already waiting, the
        // exchange fails and that request's id and path stay as they were.
        if (!m_pendingDownload.compare_exchange_strong(none, DownloadWaiting))
            return false;
        m_downloadId = invokeId.GetString();
        m_downloadPath = parameterPath;
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXParameter::QueueUploadRequest(CGUID invokeId, CComBSTR parameterPath)
{
    try {
        // A mark other than 0 means an upload is waiting or was started; its id and path must not
        // be overwritten, because the end of that upload is reported with them.
        if (m_pendingUpload.load() != 0)
            return true;
        {
            std::lock_guard<std::mutex> hold(m_pendingGuard);
            m_uploadId = invokeId.GetString();
            m_uploadPath = parameterPath;
        }
        // Both flags are needed to start at once. With the reading on but no answer yet, the
        // upload just waits; with the reading off, it is started here. The mark is set before
        // StartCyclicRead, so that a quick first answer already finds the upload waiting.
        if (!m_cyclicReading.load() || !m_stationReady.load()) {
            // Started by the station's first diagnosis answer.
            m_pendingUpload.store(UploadWaiting);
            return m_cyclicReading.load() || StartCyclicRead(0);
        }
        return StartPendingUpload();
    } catch (...) {
        return false;
    }
}

bool CKPXParameter::StartPendingDownload()
{
    CComBSTR id;
    CComBSTR path;
    {
        // Copies are taken and the guard released, because DownloadRequest locks m_pendingGuard
        // again and a std::mutex must not be locked twice by one thread. StartPendingUpload does
        // the same for UploadRequest.
        std::lock_guard<std::mutex> hold(m_pendingGuard);
        id = m_downloadId;
        path = m_downloadPath;
    }
    VARIANT_BOOL accepted = VARIANT_FALSE;
    if (DownloadRequest(id, path, &accepted) == S_OK && accepted == VARIANT_TRUE)
        return true;
    // Refused (a transfer runs, the right is missing): the frame still
    // hears that its download ended.
    FailRequest(false, id);
    return false;
}

bool CKPXParameter::StartPendingUpload()
{
    CComBSTR id;
    CComBSTR path;
    {
        std::lock_guard<std::mutex> hold(m_pendingGuard);
        id = m_uploadId;
        path = m_uploadPath;
    }
    // Moved on from UploadWaiting before the request goes out: OnDiagnosisRead then does not start
    // the upload a second time on the next answer, and OnCommunicationError knows that it may have
    // to cancel a transfer.
    m_pendingUpload.store(UploadStarted);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    const HRESULT hr = UploadRequest(id, path, &accepted);
    if (hr == S_OK && accepted == VARIANT_TRUE)
        return true;
    // The text is sent here because FailPendingRequest sends one for downloads only, and it has to
    // reach the frame before the end of the upload does.
    SendErrorText(KPX_TEXT_LOCK_FAILED);
    FailRequest(true, id);
    return false;
}

void CKPXParameter::FailRequest(bool upload, const CComBSTR& invokeId)
{
    VARIANT_BOOL result = VARIANT_FALSE;
    try {
        // FailPendingRequest catches its own exceptions, so the handler below runs only when the
        // conversion to a GUID throws. The frame is therefore not told twice. The result value is
        // required by the call and then ignored.
        FailPendingRequest(upload, CGUID(invokeId), &result);
    } catch (...) {
        // An invoke id that is no GUID: told as it came.
        if (!upload)
            SendErrorText(KPX_TEXT_DOWNLOAD_FAILED);
        ClearPendingRequests();
        FinishRequest(upload, invokeId, VARIANT_FALSE);
    }
}

// Reports the end of a transfer to the frame. Requests under OwnInvokeId were not issued by the
// frame, so they succeed without an event; for others a missing event interface gives E_FAIL.
HRESULT CKPXParameter::FinishRequest(bool upload, const CComBSTR& invokeId, VARIANT_BOOL result)
{
    if (IsOwnId(invokeId))
        return S_OK;
    CComPtr<IFrameEvents> events = FrameEventsOf(GetProperties());
    if (!events)
        return E_FAIL;
    return upload ? events->OnUploadFinished(invokeId, result) : events->OnDownloadFinished(invokeId, result);
}

// Ends a request as failed in a fixed order: error text for a download, marks cleared, then the
// frame's event. If the marks were cleared after the event, a request queued by the frame from
// inside its handler would be wiped out.
HRESULT CKPXParameter::FailPendingRequest(bool upload, CGUID invokeId, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    try {
        if (!upload)
            SendErrorText(KPX_TEXT_DOWNLOAD_FAILED);
        ClearPendingRequests();
        *result = VARIANT_TRUE;
        // *result is already VARIANT_TRUE here. It says that the failure was dealt with, not that
        // the transfer worked, and it stays so even if the frame cannot be reached and E_FAIL
        // comes back.
        return FinishRequest(upload, CComBSTR(invokeId.GetString()), VARIANT_FALSE);
    } catch (...) {
        return E_FAIL;
    }
}

// Asks the diagnosis whether the central module's state permits the write. *pending is set to 0
// first, so a false return caused by a failed or negative state test leaves 0 there, and the
// caller should look at it only after true.
bool CKPXParameter::IsWriteAllowed(LONG kind, BYTE* pending)
{
    if (pending)
        *pending = 0;
    try {
        VARIANT_BOOL allowed = VARIANT_FALSE;
        if (m_diagnosis->TestCentralModuleState(static_cast<SHORT>(kind), &allowed) != S_OK)
            return false;
        if (pending)
            m_diagnosis->IsDiagnosisPending(pending);
        return allowed == VARIANT_TRUE;
    } catch (...) {
        return false;
    }
}

// The private part's earlier names.
bool CKPXParameter::ReadStationDiagnosis(LONG kind, BYTE* dataValid)
{
    return IsWriteAllowed(kind, dataValid);
}

// Success only sets *result; no event is sent to the frame from here. A failure takes the full
// path of FailPendingRequest, which sets *result to VARIANT_TRUE too, so that value does not
// distinguish the two outcomes.
HRESULT CKPXParameter::FinishDownload(bool success, CGUID invokeId, VARIANT_BOOL* result)
{
    if (success) {
        if (result)
            *result = VARIANT_TRUE;
        return result ? S_OK : E_POINTER;
    }
    return FailPendingRequest(false, invokeId, result);
}

bool CKPXParameter::StartUpload(CGUID invokeId, CComBSTR parameterPath)
{
    return QueueUploadRequest(invokeId, parameterPath);
}

// --- the station's state --------------------------------------------------------------

void CKPXParameter::SetCommunicationHolder(CKPXCommunication* const* holder)
{
    // The diagnosis uses an adapter that lives inside the communication object, so it is detached
    // before the holder is dropped. The test on m_diagnosis allows a call before
    // CreateOnlineObjects.
    if (!holder && m_diagnosis)
        m_diagnosis->SetAdapter(nullptr, false);
    m_communicationHolder = holder;
}

// True also means there was nothing to do: no communication, communication not set, or reading
// already on. A caller that must know whether the reading really runs has to look at
// m_cyclicReading.
bool CKPXParameter::StartCyclicRead(LONG reset)
{
    try {
        CKPXCommunication* communication = GetCommunication();
        if (!communication || !communication->IsCommunicationSet() || m_cyclicReading.load())
            return true;
        CServicebusAdapter* adapter = &communication->GetServicebusAdapter();
        m_diagnosis->SetAdapter(adapter, reset != 0);
        if (!m_diagnosis->SetCyclicRead(true))
            return false;
        m_onlineCompare->SetAdapter(adapter);
        if (!m_onlineCompare->SetActive(true))
            return false;
        // Set only after both the diagnosis and the compare were switched on. If either refuses,
        // the flag stays false and the next call goes through all the steps again.
        m_cyclicReading.store(true);
        return true;
    } catch (...) {
        return true;
    }
}

bool CKPXParameter::ResetOnlineData()
{
    try {
        if (!m_cyclicReading.load())
            return true;
        // The compare is stopped before the diagnosis, the reverse of the start. If one refuses,
        // the flags stay set, so a later call tries again instead of returning early.
        if (!m_onlineCompare->SetActive(false) || !m_diagnosis->SetCyclicRead(false))
            return false;
        m_cyclicReading.store(false);
        // The next upload has to wait for a fresh diagnosis answer. m_stationAnswered is
        // deliberately not touched here: it records that the station has answered at some time,
        // not that it is answering now.
        m_stationReady.store(false);
        return true;
    } catch (...) {
        return false;
    }
}

void CKPXParameter::OnChangeIDChanged()
{
    try {
        m_onlineCompare->Refresh();
    } catch (...) {
    }
}

// Runs on a diagnosis answer and starts what QueueDownloadRequest and QueueUploadRequest left
// waiting. Exceptions are kept from the diagnosis that calls it.
void CKPXParameter::OnDiagnosisRead()
{
    try {
        if (m_pendingDownload.load() == DownloadWaiting) {
            BYTE pending = 0;
            // Three outcomes: allowed with pending 0 starts the download; allowed with pending not
            // 0 leaves the mark, so the next answer tries again; not allowed ends the download as
            // failed.
            if (IsWriteAllowed(1, &pending)) {
                if (pending == 0)
                    StartPendingDownload();
            } else {
                CComBSTR id;
                {
                    std::lock_guard<std::mutex> hold(m_pendingGuard);
                    id = m_downloadId;
                }
                FailRequest(false, id);
            }
        }
        // From here on QueueUploadRequest starts an upload directly as long as the cyclic reading
        // is on. An answer also withdraws an earlier m_linkFailed.
        m_stationReady.store(true);
        m_stationAnswered.store(true);
        m_linkFailed.store(false);
        if (m_pendingUpload.load() == UploadWaiting)
            StartPendingUpload();
    } catch (...) {
    }
}

void CKPXParameter::SetCommunicationFault(bool fault)
{
    m_communicationFault.store(fault);
}

// Without a communication, or if asking it fails, the claim is granted, so the message is not
// lost. Otherwise the communication object decides.
bool CKPXParameter::ClaimNoConnectionMessage()
{
    try {
        CKPXCommunication* communication = GetCommunication();
        return !communication || communication->ClaimNoConnectionMessage();
    } catch (...) {
        return true;
    }
}

// Ends waiting and running transfers after the link broke, then stops the cyclic reading. The text
// passed in is not used; the frame gets the download's own error text.
void CKPXParameter::OnCommunicationError(BSTR)
{
    try {
        CComBSTR downloadId;
        CComBSTR uploadId;
        {
            std::lock_guard<std::mutex> hold(m_pendingGuard);
            downloadId = m_downloadId;
            uploadId = m_uploadId;
        }
        // The exchange reads and clears a mark in one step, so if two errors arrive together only
        // one of them finds the request and reports it.
        const bool downloadWaits = m_pendingDownload.exchange(0) == DownloadWaiting;
        const bool downloadRuns = m_downloadStarted.exchange(0) == DownloadWaiting;
        if (downloadWaits || downloadRuns) {
            SendErrorText(KPX_TEXT_DOWNLOAD_FAILED);
            // A running download ends once, as failed, through its own end.
            const LONG state = m_onlineParameter->GetState();
            VARIANT_BOOL done = VARIANT_FALSE;
            if (downloadRuns && (state == CKPXOnlineParameter::DownloadConfiguration ||
                                 state == CKPXOnlineParameter::DownloadParameters))
                m_onlineParameter->CancelAction(downloadId, &done);
            else if (downloadWaits)
                FinishRequest(false, downloadId, VARIANT_FALSE);
        }
        // A running upload ends once, as failed, through its own end; one
        // already ending reports itself.
        const LONG upload = m_pendingUpload.exchange(0);
        // Read again, because cancelling the download above may have changed the state. The
        // positive upload states mean a transfer is running, their negatives that it is ending.
        const LONG state = m_onlineParameter->GetState();
        const bool uploadRuns = state == CKPXOnlineParameter::UploadConfiguration ||
                                state == CKPXOnlineParameter::UploadParameters ||
                                state == CKPXOnlineParameter::UploadChangeId;
        const bool uploadEnds = state == -CKPXOnlineParameter::UploadConfiguration ||
                                state == -CKPXOnlineParameter::UploadParameters ||
                                state == -CKPXOnlineParameter::UploadChangeId;
        // With UploadStarted and state UploadParameters the transfer is cancelled. With
        // -UploadParameters nothing is done here. With UploadWaiting and no upload state there is
        // no transfer to end it, so the frame is told directly under the stored id.
        if (upload == UploadStarted && uploadRuns) {
            VARIANT_BOOL done = VARIANT_FALSE;
            m_onlineParameter->CancelAction(uploadId, &done);
        } else if (upload != 0 && !uploadEnds) {
            FinishRequest(true, uploadId, VARIANT_FALSE);
        }
        // The reads that wait for a station that never answered answer
        // failed, once.
        if (!m_stationAnswered.load())
            m_linkFailed.store(true);
        // Comes last and clears m_cyclicReading, so that the next upload or online compare goes
        // through StartCyclicRead again and hands over the adapter anew.
        ResetOnlineData();
    } catch (...) {
    }
}

// --- diagnosis documents --------------------------------------------------------------

HRESULT CKPXParameter::Compare(VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    try {
        // The offline compare is for a DTM without communication. With it set, the caller gets
        // S_OK and VARIANT_FALSE, and the error text tells the frame why.
        if (!IsCommunicationSet())
            return m_offlineCompare->Compare(result);
        *result = VARIANT_FALSE;
        SendErrorText(KPX_TEXT_DEVICE_ONLINE);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXParameter::InitCompare(CComBSTR partnerTag, VARIANT_BOOL* result)
{
    try {
        return m_offlineCompare->InitCompare(partnerTag, result);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXParameter::ReleaseCompare(VARIANT_BOOL* result)
{
    try {
        return m_offlineCompare->ReleaseCompare(result);
    } catch (...) {
        return E_FAIL;
    }
}

// Only whether the catalogue has an entry for m_moduleId matters; the entry itself is discarded.
// Without a database the answer is false.
bool CKPXParameter::HasModuleInformation()
{
    T_ZV7_MODULINFO module;
    try {
        return m_database && m_database->getModulInformationByModulID(m_moduleId, CatalogueLanguage(), &module);
    } catch (...) {
        return false;
    }
}

// True means the request was handled, not that the data sets are equal. The result, or the reason
// why there is none, is in the document.
bool CKPXParameter::GetOnlineCompareDocument(CComBSTR* document)
{
    FDTXMLMsg* xml = GetXmlMsg();
    if (!document || !xml)
        return false;
    try {
        // Without the communication the compare holds no station data at
        // all: the station is offline, whatever its last copy says.
        LONG textId = KPX_TEXT_DEVICE_OFFLINE;
        // Offline, for example, the copy is set to Current merely to pass the checks below, the
        // comparisons are skipped, and textId keeps KPX_TEXT_DEVICE_OFFLINE, which leads to the
        // "no connection" document.
        const bool online = IsCommunicationSet();
        // The comparisons go on a current copy of the station only: one
        // being read answers busy (ask again), none at all "not available".
        CZV7ServiceBusOnlineCompare::E_COPY copy =
            online ? m_onlineCompare->PrepareCopy() : CZV7ServiceBusOnlineCompare::E_COPY::Current;
        // The compare may not be switched on yet, for instance after ResetOnlineData. It is
        // started and asked once more, which will often lead to the busy answer while the station
        // is being read.
        if (copy == CZV7ServiceBusOnlineCompare::E_COPY::NeedsActivation)
            copy = StartCyclicRead(0) ? m_onlineCompare->PrepareCopy() : CZV7ServiceBusOnlineCompare::E_COPY::Current;
        if (copy == CZV7ServiceBusOnlineCompare::E_COPY::Reading) {
            xml->CreateOnlineCompareError(CommunicationErrorElement(CommunicationErrorBusy), *document);
            return true;
        }
        if (copy == CZV7ServiceBusOnlineCompare::E_COPY::NotRead) {
            CComBSTR text(L"");
            if (CLanguageResources* language = GetLanguageResources())
                language->LoadText(TextDataNotAvailable, std::addressof(text));
            xml->CreateOnlineCompareError(
                CommunicationErrorElement(CommunicationErrorDtmSpecific, L"", L"", text.m_str ? text.m_str : L""),
                *document);
            return true;
        }
        // The module parameters are compared only if the configuration matches. Both calls get
        // textId, so a difference can replace the offline text with its own.
        const bool equal = online && m_onlineCompare->CompareConfiguration(&textId) &&
                           m_onlineCompare->CompareModuleParameters(&textId);
        // The station's change id is taken over only after both comparisons matched; adopting it
        // earlier would mark differing data as the same.
        if (equal)
            m_changeId->AdoptStationChangeId();
        // Equal data is still reported as "no connection" if the link has an error by now. For
        // unequal data textId decides: still the offline text gives the error, any other text
        // gives CompareNotEqual.
        const bool offline = equal ? !IsLinkGood() : textId == KPX_TEXT_DEVICE_OFFLINE;
        if (offline)
            xml->CreateOnlineCompareError(CommunicationErrorElement(CommunicationErrorNoConnection), *document);
        else
            xml->CreateOnlineCompare(CompareResultElement(equal ? CompareEqual : CompareNotEqual),
                                     XmlEnumeratorEntryList(), *document);
        return true;
    } catch (...) {
        return true;
    }
}

// Reports good or unknown, nothing else. Unknown is a valid answer and returns S_OK; E_FAIL means
// that no document could be made.
HRESULT CKPXParameter::GetDeviceStatusDocument(CComBSTR* document)
{
    FDTXMLMsg* xml = GetXmlMsg();
    if (!document || !xml)
        return E_FAIL;
    try {
        LONG flag = DeviceStatusUnknown;
        CKPXCommunication* communication = GetCommunication();
        T_KPX_DIAGNOSIS diagnosis;
        LONG status = 0;
        // The order matters: the null test guards the calls after it, and GetDiagnosis must have
        // filled diagnosis and status before they are tested. One condition that fails leaves the
        // status unknown.
        if (communication && !communication->HasServicebusError() && communication->IsConnectionActive() &&
            communication->IsCommunicationSet() && m_diagnosis->GetDiagnosis(&diagnosis, &status) &&
            status == CZV7ServiceBusDiagnose::StatusDelivered && diagnosis.valid == 1)
            flag = DeviceStatusGood;
        return xml->CreateDeviceStatus(flag, XmlEnumeratorEntryList(), *document) ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

bool CKPXParameter::GetDeviceIdentification(CComBSTR request, CComBSTR* document)
{
    FDTXMLMsg* xml = GetXmlMsg();
    if (!document || !xml)
        return false;
    try {
        FullDtmDeviceTypeElement deviceType(L"", 0, 0, L"");
        // The request is parsed only to reject one that cannot be read; its content does not
        // affect the answer. The entry below is fixed and needs no station, so this works offline
        // too.
        if (!xml->ReadTypeRequest(request, deviceType))
            return false;
        T_DEVICE_IDENTIFICATION entry;
        entry.identNumber = CentralModuleIdentNumber;
        entry.manufacturerId = static_cast<WORD>(ZV7_PROFIBUS_MANUFACTURER_ID);
        entry.orderId = L"";
        entry.hardwareRevision = L"1.0";
        entry.softwareRevision = L"1.0";
        XmlDeviceIdentificationList entries;
        entries.Append(entry);
        return xml->CreateProfibusDeviceTypeIdent(IdentKindDp, CComBSTR(ProfibusDpV1Protocol), entries, *document);
    } catch (...) {
        return false;
    }
}
