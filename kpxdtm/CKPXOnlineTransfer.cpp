// Upload and download of the station configuration (CKPXOnlineParameter).
#include "kpxdtm/CKPXOnlineParameter.h"

#include "common/helperclass/CDebugLogger.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "kpxdtm/CChangeID.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/IKPXSlotChildren.h"
#include "kpxdtm/IKPXStationLink.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameDialog.h"
#include "platform/fdt/IFrameEvents.h"
#include "servicebus/CZV7ValueCollection.h"

#include <cstring>

namespace {

constexpr ULONG ParameterBlock = CKPXOnlineParameter::SlotBlockLength;
constexpr ULONG CentralParameters = CKPXOnlineParameter::CentralBlockLength;
constexpr ULONG ModuleRecord = CKPXOnlineParameter::ModuleRecordLength;
// The Ethernet central module's mode byte when the catalogue names none.
constexpr BYTE DefaultEthernetMode = 2;
// The operation-mode search gives up here and takes the first mode.
constexpr ULONG ModeSearchLimit = 1000;

bool HasModule(const BYTE* record)
{
    return record[0] > CKPXOnlineParameter::NoModuleType;
}

}  // namespace

CKPXOnlineParameter::~CKPXOnlineParameter() = default;

// Passes this object along as the receiver of the answer. The length fits a byte, since the
// longest telegram is the parameter one with 2 + 10 + 16 * 14 = 236 bytes.
bool CKPXOnlineParameter::Write(unsigned int kind, ULONG length, const BYTE* data)
{
    if (m_link)
        return m_link->ServicebusWrite(this, kind, static_cast<BYTE>(length), data);
    return m_owner && m_owner->ServicebusWrite(this, kind, static_cast<BYTE>(length), data);
}

bool CKPXOnlineParameter::Read(unsigned int kind)
{
    if (m_link)
        return m_link->ServicebusRead(this, kind);
    return m_owner && m_owner->ServicebusRead(this, kind);
}

bool CKPXOnlineParameter::Advance(LONG from, LONG to)
{
    return m_state.compare_exchange_strong(from, to);
}

CComBSTR CKPXOnlineParameter::InvokeId()
{
    // Returns a copy made under the guard, because a request may write the id on another thread.
    std::lock_guard<std::mutex> hold(m_idGuard);
    return m_invokeId;
}

bool CKPXOnlineParameter::IsOwnInvokeId(const CComBSTR& id)
{
    try {
        return id.m_str && CGUID(id) == CGUID(CKPXParameter::OwnInvokeId);
    } catch (...) {
        // Not a GUID: the frame's own text.
        return false;
    }
}

void CKPXOnlineParameter::ReportProgress(SHORT percent, LONG textId, bool show)
{
    if (!m_owner)
        return;
    // Progress is only information for the user, so an exception from the frame or the resources
    // is swallowed and the transfer goes on.
    try {
        CComBSTR title(L"");
        if (CLanguageResources* language = m_owner->GetLanguageResources())
            language->LoadText(textId, std::addressof(title));
        CDtmProperties* properties = m_owner->GetProperties();
        CComPtr<IFrameEvents> events = FrameEventsOf(properties);
        if (events)
            events->OnProgress(properties->GetSystemTag(), title, percent, show ? SHORT{-1} : SHORT{0});
    } catch (...) {
    }
}

void CKPXOnlineParameter::SendErrorText(LONG textId)
{
    if (!m_owner || textId == 0)
        return;
    m_owner->SendErrorText(textId);
}

// Relies on the status texts following one another from KPX_TEXT_TIMEOUT. Status 3 gives offset 3,
// and status 253 gives 6 + 2 = 8, right behind the block for 0 to 5. Values outside the listed
// ranges, negative ones included, end in the unknown-error text.
LONG CKPXOnlineParameter::StatusText(LONG status)
{
    if (status >= 0 && status <= 5)
        return KPX_TEXT_TIMEOUT + status;
    if (status >= 251 && status <= 255)
        return KPX_TEXT_TIMEOUT + 6 + (status - 251);
    if (status == 256)
        return KPX_TEXT_DOWNLOAD_FAILED;
    return KPX_TEXT_UNKNOWN_ERROR;
}

// --- download --------------------------------------------------------------------

bool CKPXOnlineParameter::BuildDownloadTelegrams()
{
    // Both telegrams are built before the first one is sent, so they carry the same change id and
    // the same state of the project. Each starts with the two id bytes, followed by the central
    // module's part and then the slots at fixed offsets. Without children, only the central part
    // goes out.
    CZV7ValueCollection* values = m_owner->GetParameterCollection();
    CChangeID* changeId = m_owner->GetChangeIdKeeper();
    IKPXSlotChildren* children = m_owner->GetSlotChildren();
    if (!values || !changeId)
        return false;
    // Slots without a child are not written below, so they must be zero; a type byte of 0 reads as
    // no module.
    std::memset(m_parameterData, 0, sizeof(m_parameterData));
    std::memset(m_configData, 0, sizeof(m_configData));
    BYTE* parameters = m_parameterData + ChangeIdLength;
    BYTE* configuration = m_configData + ChangeIdLength;
    if (!values->EncodeValues(static_cast<int>(CentralParameters), parameters))
        return false;
    bool profibus = false;
    if (!m_owner->IsProfibusModule(&profibus))
        return false;
    // A PROFIBUS module sends 0 here. An Ethernet module sends the first operation mode the
    // catalogue lists for it.
    configuration[0] = 0;
    if (!profibus) {
        T_ZV7_OPERATIONMODE mode;
        CBrenkHWDBProxy* catalogue = m_owner->GetCatalogue();
        configuration[0] =
            catalogue && catalogue->getOperationMode(m_owner->GetModuleId(), m_owner->CatalogueLanguage(), 0, &mode)
                ? static_cast<BYTE>(mode.uMode)
                : DefaultEthernetMode;
    }
    // The same byte position is tested for being nonzero when a configuration is uploaded, both in
    // CheckExtended and in FindCentralModule.
    configuration[5] = 1;
    ULONG highest = 0;
    for (ULONG slot = 1; children && slot <= SlotCount; ++slot) {
        if (!children->HasChild(slot))
            continue;
        BYTE* block = parameters + CentralParameters + (slot - 1) * ParameterBlock;
        BYTE* record = configuration + CentralConfigLength + (slot - 1) * ModuleRecord;
        if (!children->GetChildParameterBlock(slot, block) || !children->GetChildConfigBlock(slot, record))
            return false;
        highest = slot;
    }
    // The lengths reach up to the last filled slot. If that is slot 4, the parameters take 2 + 10
    // + 4 * 14 = 68 bytes and the configuration takes 2 + 12 + 4 * 6 = 38.
    m_parameterLength = ChangeIdLength + CentralParameters + ParameterBlock * highest;
    m_configLength = ChangeIdLength + CentralConfigLength + ModuleRecord * highest;
    // The id goes out in the station's byte order: the keeper hands it out
    // with its bytes exchanged, to be written low byte first.
    USHORT id = 0;
    if (!changeId->GetChangeId(&id))
        return false;
    for (BYTE* telegram : {m_parameterData, m_configData}) {
        telegram[0] = static_cast<BYTE>(id & 0xFF);
        telegram[1] = static_cast<BYTE>(id >> 8);
    }
    return true;
}

HRESULT CKPXOnlineParameter::DownloadRequest(BSTR invokeId, BSTR, VARIANT_BOOL* accepted)
{
    if (!accepted)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    // The state is claimed before the telegram buffers and the invoke id are touched, since a
    // running transfer still uses them. A request that finds the object busy returns S_OK with
    // *accepted false.
    if (!m_owner || !Advance(Idle, DownloadConfiguration))
        return S_OK;
    try {
        {
            std::lock_guard<std::mutex> hold(m_idGuard);
            m_invokeId = invokeId;
        }
        // Nothing has been shown or sent yet, so the state is simply given back and *accepted
        // tells the caller.
        if (!BuildDownloadTelegrams()) {
            m_state.store(Idle);
            return S_OK;
        }
        // Shown before the telegram goes, so that the station's answer
        // cannot report its step ahead of this one.
        ReportProgress(0, KPX_TEXT_CONFIG_TO_STATION, true);
        // The answer can arrive on another thread as soon as this returns, so the invoke id, the
        // state and both telegrams must be complete by now. If sending fails, the frame gets no
        // finish event, only the error text and *accepted false.
        if (!Write(JobConfiguration, m_configLength, m_configData)) {
            SendErrorText(KPX_TEXT_UNEXPECTED_RESPONSE);
            ReportProgress(100, KPX_TEXT_DOWNLOAD_FINISHED, false);
            m_state.store(Idle);
            return S_OK;
        }
        *accepted = VARIANT_TRUE;
    } catch (...) {
        m_state.store(Idle);
    }
    return S_OK;
}

// Runs once for each acknowledged telegram. The first acknowledgement sends the parameters, the
// second ends the transfer successfully.
void CKPXOnlineParameter::DownloadStep(LONG state, const T_SB_JOB& job)
{
    if (job.status != T_SB_JOB::StatusGood || job.functionCode != FunctionAcknowledge) {
        // The project keeps the id the station had before.
        m_owner->CommitChangeID(0);
        // A good status with another function code has no text of its own.
        EndTransfer(state, StatusText(job.status), false);
        return;
    }
    if (state == DownloadConfiguration) {
        // Moved on before the write, so that a quick answer to the parameters finds the new state.
        // If a cancel came first, the exchange fails and nothing more is sent.
        if (!Advance(state, DownloadParameters))
            return;
        ReportProgress(50, KPX_TEXT_PARAMETERS_TO_STATION, true);
        if (!Write(JobParameters, m_parameterLength, m_parameterData)) {
            m_owner->CommitChangeID(0);
            // Names the new state, because ending from the state the step began in would no longer
            // match and would do nothing.
            EndTransfer(DownloadParameters, KPX_TEXT_UNEXPECTED_RESPONSE, false);
        }
        return;
    }
    ReportProgress(100, KPX_TEXT_DOWNLOAD_FINISHED, true);
    EndTransfer(state, 0, true);
}

// --- upload ----------------------------------------------------------------------

HRESULT CKPXOnlineParameter::UploadRequest(BSTR invokeId, BSTR, VARIANT_BOOL* accepted)
{
    if (!accepted)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    if (!m_owner || !Advance(Idle, UploadConfiguration))
        return S_OK;
    try {
        // The data set is going to be changed, so the frame's lock is needed before anything is
        // read from the station. When it is refused, the transfer ends without a text.
        if (!m_owner->AcquireFrameLock(CKPXParameter::PlanningEngineer)) {
            m_state.store(Idle);
            return S_OK;
        }
        {
            std::lock_guard<std::mutex> hold(m_idGuard);
            m_invokeId = invokeId;
            // Tells EndTransfer that this transfer holds the frame lock. A download leaves the
            // flag alone, so its end releases nothing.
            m_uploadLocked = true;
        }
        ReportProgress(0, KPX_TEXT_CONFIG_COMPARE, true);
        if (!Read(JobConfiguration)) {
            SendErrorText(KPX_TEXT_UNEXPECTED_RESPONSE);
            ReportProgress(100, KPX_TEXT_UPLOAD_FINISHED, false);
            {
                std::lock_guard<std::mutex> hold(m_idGuard);
                m_uploadLocked = false;
            }
            // No answer will come to end the transfer, so the lock is given back here and before
            // the state turns idle.
            m_owner->ReleaseFrameLock();
            m_state.store(Idle);
            return S_OK;
        }
        *accepted = VARIANT_TRUE;
    } catch (...) {
        m_state.store(Idle);
    }
    return S_OK;
}

// Runs once for each of the three answers and stores each in its own buffer. Nothing reaches the
// data set until the third has arrived, when TakeUpload looks at them together.
void CKPXOnlineParameter::UploadStep(LONG state, const T_SB_JOB& job)
{
    if (job.status != T_SB_JOB::StatusGood) {
        EndTransfer(state, StatusText(job.status), false);
        return;
    }
    T_ANSWER* answer = state == UploadConfiguration ? &m_configuration
                       : state == UploadParameters  ? &m_parameters
                                                    : &m_changeId;
    // The function code is kept with the bytes because for the parameters and the change id it is
    // checked only in TakeUpload.
    answer->functionCode = job.functionCode;
    answer->length = job.telegram.count;
    std::memcpy(answer->data, job.telegram.data, job.telegram.count);
    if (state == UploadConfiguration) {
        // Stands for a wrong function code; the two checks put in a more exact text. Checking at
        // this point ends the transfer for an unsuitable station before two more reads are made.
        LONG textId = KPX_TEXT_UNEXPECTED_RESPONSE;
        if (job.functionCode != FunctionConfiguration ||
            !CheckExtendedParameterSupport6(answer->data, answer->length, &textId) ||
            !CheckModulesMatchProject6(answer->data, answer->length, &textId)) {
            EndTransfer(state, textId, false);
            return;
        }
        // As in the download, the state moves before the next read goes out, and a failing read is
        // then ended from the new state.
        if (!Advance(state, UploadParameters))
            return;
        ReportProgress(33, KPX_TEXT_PARAMETERS_FROM_STATION, true);
        if (!Read(JobParameters))
            EndTransfer(UploadParameters, KPX_TEXT_UNEXPECTED_RESPONSE, false);
        return;
    }
    if (state == UploadParameters) {
        if (!Advance(state, UploadChangeId))
            return;
        ReportProgress(66, KPX_TEXT_SYNCHRONIZING_CHANGE_ID, true);
        if (!Read(JobStatus))
            EndTransfer(UploadChangeId, KPX_TEXT_UNEXPECTED_RESPONSE, false);
        return;
    }
    ReportProgress(100, KPX_TEXT_UPLOAD_FINISHED, true);
    LONG textId = 0;
    // A failure leaves its text in textId for EndTransfer to show; on success it is 0 and no error
    // is shown.
    const bool taken = TakeUpload(&textId);
    // The save request goes before the end is reported, so that a frame
    // that saves on that report finds the data set marked.
    if (taken)
        m_owner->NotifyParameterChanged();
    EndTransfer(state, textId, taken);
}

// Finds the catalogue module that stands for the station's group and operation mode. The upper
// four bits of byte 0 are the group and the lower four the mode: 0x42 means group 4, mode 2. The
// group must be that of the present module, but the id comes from the matching mode entry and may
// name a different module.
bool CKPXOnlineParameter::FindCentralModule(const BYTE* block, LONG* moduleId)
{
    CBrenkHWDBProxy* catalogue = m_owner->GetCatalogue();
    PQ_IF_ZV7ConfigInfo configured{};
    if (!catalogue || block[5] == 0 || !catalogue->getModulConfigInformation(m_owner->GetModuleId(), &configured) ||
        (block[0] >> 4) != static_cast<BYTE>(configured.group))
        return false;
    const LONG mode = block[0] & 0x0F;
    const E_IF_BRENK_LANGUAGE_INDEX language = m_owner->CatalogueLanguage();
    T_ZV7_OPERATIONMODE entry;
    for (ULONG position = 0; catalogue->getOperationMode(m_owner->GetModuleId(), language, position, &entry);
         ++position) {
        if (entry.uMode == mode) {
            *moduleId = entry.modulID;
            return true;
        }
        // Reached when position 999 has brought no match either. The first entry then serves as
        // the answer, but only while no slot is selected. A catalogue that runs out of entries
        // earlier ends the loop and gives false.
        if (position + 1 >= ModeSearchLimit) {
            if (m_owner->GetSelectedSlot() != 0 ||
                !catalogue->getOperationMode(m_owner->GetModuleId(), language, 0, &entry))
                return false;
            *moduleId = entry.modulID;
            return true;
        }
    }
    return false;
}

bool CKPXOnlineParameter::TakeUpload(LONG* textId)
{
    IKPXSlotChildren* children = m_owner->GetSlotChildren();
    // Everything is checked before anything is taken, so that a station
    // the project cannot hold leaves the data set and the children as they were.
    ULONG modules = 0;
    ULONG blocks = 0;
    *textId = KPX_TEXT_UNEXPECTED_RESPONSE;
    // The order within the condition matters: the length is compared with the central block before
    // it is subtracted, and blocks is assigned only once the remainder is zero. The change id
    // answer needs 4 bytes because its bytes 2 and 3 are read later.
    if (m_configuration.functionCode != FunctionConfiguration ||
        !ModuleCount(ConfigForm, m_configuration.length, &modules) || m_parameters.functionCode != FunctionParameters ||
        m_parameters.length < CentralParameters || (m_parameters.length - CentralParameters) % ParameterBlock != 0 ||
        (blocks = (m_parameters.length - CentralParameters) / ParameterBlock) > SlotCount ||
        m_changeId.functionCode != FunctionStatus || m_changeId.length < 4)
        return false;
    LONG moduleId = 0;
    if (!FindCentralModule(m_configuration.data, &moduleId)) {
        *textId = KPX_TEXT_KPX_MISMATCH;
        return false;
    }
    for (ULONG i = 0; i < modules; ++i) {
        const BYTE* record = m_configuration.data + CentralConfigLength + i * ModuleRecord;
        // A station module needs a child that can take it. The opposite case, a child without a
        // matching station module, was already refused when the configuration answer came in.
        if (HasModule(record) &&
            (!children || !children->HasChild(i + 1) || !ChildTakesRecord(children, i + 1, record))) {
            *textId = KPX_TEXT_CONFIG_ERROR_SLOT1 + static_cast<LONG>(i);
            return false;
        }
    }
    return ApplyUpload(modules, blocks, moduleId, textId);
}

// Changes nothing in the child; it only asks the catalogue whether the later SetChildConfigBlock
// has a chance. The group must agree, and the mode in the lower four bits must be among those of
// the child's module. Unlike the search for the central module, it has no fallback to the first
// mode.
bool CKPXOnlineParameter::ChildTakesRecord(IKPXSlotChildren* children, ULONG slot, const BYTE* record)
{
    // The child's module is the one whose hardware number its own record
    // names: hardware numbers are unique in the catalogue.
    CBrenkHWDBProxy* catalogue = m_owner->GetCatalogue();
    const E_IF_BRENK_LANGUAGE_INDEX language = m_owner->CatalogueLanguage();
    BYTE current[IKPXSlotChildren::ConfigBlockLength] = {};
    T_ZV7_MODULINFO module;
    PQ_IF_ZV7ConfigInfo configured{};
    if (!catalogue || !children->GetChildConfigBlock(slot, current) ||
        !catalogue->getModulInformationByHardwareID(current[1], language, &module) ||
        !catalogue->getModulConfigInformation(static_cast<LONG>(module.uModulID), &configured) ||
        static_cast<ULONG>(record[0] >> 4) != configured.group)
        return false;
    T_ZV7_OPERATIONMODE mode;
    for (ULONG position = 0; position < ModeSearchLimit &&
                             catalogue->getOperationMode(static_cast<LONG>(module.uModulID), language, position, &mode);
         ++position)
        if (mode.uMode == (record[0] & 0x0F))
            return true;
    return false;
}

// Works in a fixed order: record the present state, change the central module, set the slots'
// module records, decode the central values, set the slots' parameter blocks and finally the
// change id. Records come before blocks because a changed module resets its parameters. A failure
// after the first change returns through putBack.
bool CKPXOnlineParameter::ApplyUpload(ULONG modules, ULONG blocks, LONG moduleId, LONG* textId)
{
    IKPXSlotChildren* children = m_owner->GetSlotChildren();
    CZV7ValueCollection* values = m_owner->GetParameterCollection();
    if (!values)
        return false;
    // What the data set and each child hold now, to be put back when
    // applying fails half way.
    const LONG previousModule = m_owner->GetModuleId();
    // Encoding the present values into a block gives a copy that putBack can decode again.
    BYTE previousValues[CentralParameters] = {};
    if (!values->EncodeValues(static_cast<int>(CentralParameters), previousValues))
        return false;
    struct T_SLOT_BEFORE {
        bool record = false;
        bool block = false;
        bool moves = false;  // the station's record changes the child's module
        bool signals = false;
        BYTE recordBytes[IKPXSlotChildren::ConfigBlockLength] = {};
        BYTE blockBytes[IKPXSlotChildren::ParameterBlockLength] = {};
        // Only of a child whose module the station's record changes: that
        // change resets its signals and its parameters.
        std::vector<T_SIGNAL_LIST_ENTRY> signalList;
    };
    T_SLOT_BEFORE before[SlotCount];
    for (ULONG slot = 1; children && slot <= SlotCount; ++slot) {
        if (!children->HasChild(slot))
            continue;
        T_SLOT_BEFORE& was = before[slot - 1];
        // The two flags remember whether the child could deliver its bytes. What could not be read
        // is not written back either.
        was.record = children->GetChildConfigBlock(slot, was.recordBytes);
        was.block = children->GetChildParameterBlock(slot, was.blockBytes);
        const BYTE* record =
            slot <= modules ? m_configuration.data + CentralConfigLength + (slot - 1) * ModuleRecord : nullptr;
        // The whole record is compared, so another operation mode alone counts as a change. An
        // empty station record does not, since it is not handed to the child.
        was.moves = was.record && record && HasModule(record) &&
                    std::memcmp(record, was.recordBytes, IKPXSlotChildren::ConfigBlockLength) != 0;
        if (was.moves)
            was.signals = children->GetChildSignalList(slot, &was.signalList);
    }
    // Both counters live outside their loops because putBack reads them by reference to see how
    // far the work had come.
    ULONG recordsTaken = 0;
    ULONG blocksTaken = 0;
    // Returns false in each case, so that a failing step can end the method with its result.
    // Errors while restoring are not reported.
    const auto putBack = [&] {
        // Each child's module first, then what its change reset: the
        // signals and the parameter block.
        for (ULONG i = 0; children && i < SlotCount; ++i) {
            const bool recordBack = i < recordsTaken && before[i].record;
            if (recordBack)
                children->SetChildConfigBlock(i + 1, before[i].recordBytes);
            if (recordBack && before[i].signals)
                children->SetChildSignalList(i + 1, before[i].signalList);
            // The block goes back if it was overwritten or if the module change reset it. Should
            // the record of slot 3 fail, recordsTaken is 3 and blocksTaken 0: the records of slots
            // 1 to 3 return, but parameter blocks only where the module had changed.
            if (before[i].block && (i < blocksTaken || (recordBack && before[i].moves)))
                children->SetChildParameterBlock(i + 1, before[i].blockBytes);
        }
        if (m_owner->GetModuleId() != previousModule)
            m_owner->TakeCentralModule(previousModule);
        // The pointer fetched earlier dates from before the module change, so the collection is
        // asked for again.
        values = m_owner->GetParameterCollection();
        if (values)
            values->DecodeValues(static_cast<int>(CentralParameters), previousValues);
        return false;
    };
    if (!m_owner->TakeCentralModule(moduleId)) {
        *textId = KPX_TEXT_KPX_MISMATCH;
        return putBack();
    }
    for (; recordsTaken < modules; ++recordsTaken) {
        const BYTE* record = m_configuration.data + CentralConfigLength + recordsTaken * ModuleRecord;
        // children cannot be null at this point: TakeUpload has refused a list that names a module
        // while there are no children.
        if (HasModule(record) && !children->SetChildConfigBlock(recordsTaken + 1, record)) {
            *textId = KPX_TEXT_CONFIG_ERROR_SLOT1 + static_cast<LONG>(recordsTaken);
            // Counts the failed slot as well, so that putBack also restores a child that took the
            // record only in part.
            ++recordsTaken;
            return putBack();
        }
    }
    values = m_owner->GetParameterCollection();
    // No text is set for this failure, so the one for an unexpected response, put in by
    // TakeUpload, remains.
    if (!values || !values->DecodeValues(static_cast<int>(CentralParameters), m_parameters.data))
        return putBack();
    for (; children && blocksTaken < blocks; ++blocksTaken) {
        // Slots without a child are passed over, yet still counted, which keeps the offset into
        // the answer in step with the slot number.
        if (children->HasChild(blocksTaken + 1) &&
            !children->SetChildParameterBlock(blocksTaken + 1,
                                              m_parameters.data + CentralParameters + blocksTaken * ParameterBlock)) {
            *textId = KPX_TEXT_PARAMETER_ERROR_SLOT1 + static_cast<LONG>(blocksTaken);
            ++blocksTaken;
            return putBack();
        }
    }
    // Set only after the steps that can fail, because putBack does not restore it. The low byte
    // comes first: 0x34 and 0x12 give 52 + 256 * 18 = 4660, which is 0x1234.
    if (CChangeID* changeId = m_owner->GetChangeIdKeeper())
        changeId->SetChangeId(static_cast<USHORT>(m_changeId.data[2] + 256 * m_changeId.data[3]));
    *textId = 0;
    return true;
}

// --- both ------------------------------------------------------------------------

void CKPXOnlineParameter::OnServicebusResponse(T_SB_JOB job)
{
    // Read once, so that the whole step works with one state; later exchanges against this value
    // reveal a cancel in between.
    const LONG state = m_state.load();
    if (state == Idle || !m_owner)
        return;
    try {
        if (state == DownloadConfiguration || state == DownloadParameters)
            DownloadStep(state, job);
        else
            UploadStep(state, job);
    } catch (...) {
        // A step that throws ends the transfer like a bad answer.
        EndTransfer(state, KPX_TEXT_UNEXPECTED_RESPONSE, false);
    }
}

HRESULT CKPXOnlineParameter::CancelAction(BSTR, VARIANT_BOOL* done)
{
    if (!done)
        return E_POINTER;
    const LONG state = m_state.load();
    if (state != Idle)
        EndTransfer(state, 0, false);
    *done = VARIANT_TRUE;
    return S_OK;
}

// Both directions end here, whether by success, error or cancel. The order is fixed: mark the
// ending, show texts, tidy up the data set, release the lock, turn idle, and tell the frame last.
void CKPXOnlineParameter::EndTransfer(LONG from, LONG textId, bool result)
{
    // Only one ending per transfer: the step or a cancel, whichever comes first.
    LONG expected = from;
    // The negative value marks a transfer that is being ended, for example -3 for 3. It is not
    // idle, so a new request cannot claim the object during the clean-up.
    if (!m_state.compare_exchange_strong(expected, -from))
        return;
    // Copied while the object is still claimed, because a new request may overwrite the member
    // once the state is idle.
    const CComBSTR invokeId = InvokeId();
    // An exception in here must not keep the lock from being released or the state from becoming
    // idle.
    try {
        SendErrorText(textId);
        FinishAction(from, result);
    } catch (...) {
    }
    bool locked = false;
    {
        std::lock_guard<std::mutex> hold(m_idGuard);
        // Reads and clears the flag in one step under the guard, so that the lock is released once
        // per upload.
        std::swap(locked, m_uploadLocked);
    }
    if (locked)
        m_owner->ReleaseFrameLock();
    // Idle before the frame hears of the end, so that a request it sends
    // on that news finds the object free.
    m_state.store(Idle);
    try {
        ReportEnd(from, invokeId, result);
    } catch (...) {
    }
}

void CKPXOnlineParameter::FinishAction(LONG from, bool result)
{
    const bool download = from == DownloadConfiguration || from == DownloadParameters;
    ReportProgress(100, download ? KPX_TEXT_DOWNLOAD_FINISHED : KPX_TEXT_UPLOAD_FINISHED, false);
    // Only a successful transfer changes the state of the data set, whereas the online data of an
    // upload and the waiting requests are cleared after a failure too.
    if (result)
        m_owner->UpdateState(CKPXParameter::StateLoaded, download ? 0 : 1);
    if (!download)
        m_owner->ResetOnlineData();
    m_owner->ClearPendingRequests();
}

void CKPXOnlineParameter::ReportEnd(LONG from, const CComBSTR& invokeId, bool result)
{
    const bool download = from == DownloadConfiguration || from == DownloadParameters;
    // A transfer the DTM started itself is not announced to the frame. Its success is shown to the
    // user directly, while a failure has already had its text from EndTransfer.
    if (IsOwnInvokeId(invokeId)) {
        if (result)
            m_owner->ShowUserMessage(download ? KPX_TEXT_DOWNLOAD_FINISHED : KPX_TEXT_UPLOAD_FINISHED);
        return;
    }
    if (CComPtr<IFrameEvents> events = FrameEventsOf(m_owner->GetProperties())) {
        const VARIANT_BOOL success = result ? VARIANT_TRUE : VARIANT_FALSE;
        if (download)
            events->OnDownloadFinished(invokeId, success);
        else
            events->OnUploadFinished(invokeId, success);
    }
}
