#include "kpxdtm/CKPXParameter.h"

#include "common/xmlhelperclass/XmlValueCopy.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/ModuleFileInformation.h"
#include "dtmcore/StreamIO.h"
#include "kpxdtm/CKPXInformation.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameEvents.h"

#include <memory>
#include <string>

namespace {

constexpr LONG ErrorNotOnline = E_ZV7_NOT_ONLINE;

// What every online read answers without the station.
bool NotOnline(LONG* status)
{
    if (status)
        *status = CKPXParameter::StatusFailed;
    return true;
}

}  // namespace

CKPXParameter::CKPXParameter(CDataSetFunctions* functions, CLanguageResources* language,
                             std::shared_ptr<CBrenkHWDBProxy> database)
    : CDtmParameter(functions, language), m_database(std::move(database))
{
    InitOwnData();
}

CKPXParameter::~CKPXParameter() = default;

CFDTChannelParameter* CKPXParameter::CreateChannelParameter(ULONG, CDataSetFunctions*)
{
    return nullptr;
}

bool CKPXParameter::InitOwnData()
{
    SetName(CComBSTR(L""));
    return true;
}

bool CKPXParameter::SaveOwnData(IStream* stream, bool)
{
    CComBSTR name;
    GetName(std::addressof(name));
    return WriteULong(stream, OwnDataVersion) && WriteUtf16Buffer(stream, name.m_str ? name.m_str : L"", NameUnits);
}

bool CKPXParameter::LoadOwnData(IStream* stream, ULONG)
{
    ULONG version = 0;
    std::wstring name;
    if (!ReadULong(stream, &version) || version != OwnDataVersion || !ReadUtf16Buffer(stream, NameUnits, &name))
        return false;
    SetName(CComBSTR(name.c_str()));
    return true;
}

bool CKPXParameter::IsCentralModule(LONG moduleId)
{
    LONG language = 1;
    GetLanguage(&language);
    for (std::size_t kind = 0; kind < CKPXInformation::CentralModuleKindCount; ++kind) {
        T_ZV7_MODULINFO module;
        for (ULONG position = 0;
             CKPXInformation::GetCentralModule(m_database.get(), language, kind, &position, &module); ++position)
            if (static_cast<LONG>(module.uModulID) == moduleId)
                return true;
    }
    return false;
}

bool CKPXParameter::SetDeviceType(DTMDeviceTypeElement deviceType)
{
    try {
        const LONG moduleId = XmlLongValue(deviceType.attributes[0]);
        if (!IsCentralModule(moduleId))
            return false;
        m_moduleId = moduleId;
        return CDtmParameter::SetDeviceType(deviceType);
    } catch (...) {
        return false;
    }
}

void CKPXParameter::SetPrivateDialogEnabled(BYTE enabled)
{
    m_privateDialogEnabled = enabled;
}

HRESULT CKPXParameter::GetNewChangeID(USHORT, LONG*)
{
    return E_FAIL;
}

HRESULT CKPXParameter::IsChangeIDChanged(USHORT*, USHORT*)
{
    return E_FAIL;
}

HRESULT CKPXParameter::CommitChangeID(USHORT)
{
    return E_FAIL;
}

bool CKPXParameter::StartCyclicRead(LONG)
{
    return true;
}

bool CKPXParameter::ResetOnlineData()
{
    return true;
}

bool CKPXParameter::IsProfibusModule(bool* profibus)
{
    try {
        return profibus && m_database && m_database->isProfibusKPX(m_moduleId, profibus);
    } catch (...) {
        return false;
    }
}

void CKPXParameter::OnCommunicationError(BSTR) { }

bool CKPXParameter::AssignRegisterCoilStarts()
{
    return false;
}

bool CKPXParameter::ReadParameterValue(BYTE, BYTE, T_ZV7_VALUE*, LONG* status)
{
    return NotOnline(status);
}

bool CKPXParameter::ReadSignalValue(BYTE, BYTE, T_ZV7_VALUE*, LONG* status)
{
    return NotOnline(status);
}

bool CKPXParameter::ReadDiagnosisValue(BYTE, BYTE, T_ZV7_VALUE*, LONG* status)
{
    return NotOnline(status);
}

bool CKPXParameter::ReadKpxDiagnosis(T_KPX_DIAGNOSIS*, LONG* status)
{
    return NotOnline(status);
}

bool CKPXParameter::WriteParameterValue(BYTE, const T_ZV7_VALUE&, LONG* status)
{
    return NotOnline(status);
}

bool CKPXParameter::WriteSignalValue(BYTE, const T_ZV7_VALUE&, LONG* status)
{
    return NotOnline(status);
}

bool CKPXParameter::GetChoiceInformation(ULONG, LONG, T_CHOICE_ENTRY*, LONG* status)
{
    return NotOnline(status);
}

bool CKPXParameter::GetOperationMode(ULONG, T_OPERATION_MODE_ENTRY*, LONG* status)
{
    return NotOnline(status);
}

bool CKPXParameter::GetModuleInformation(T_ZV7_MODULINFO*)
{
    return false;
}

bool CKPXParameter::GetParameterAccess(LONG*, BYTE*)
{
    return false;
}

bool CKPXParameter::GetDeviceName(T_DEVICE_NAME*)
{
    return false;
}

bool CKPXParameter::SetDeviceName(CComBSTR)
{
    return false;
}

bool CKPXParameter::SetBusAddress(LONG)
{
    return false;
}

bool CKPXParameter::GetDatabaseVersion(T_ID_TEXT*)
{
    return false;
}

bool CKPXParameter::GetConnectionPicture(CComBSTR*)
{
    return false;
}

bool CKPXParameter::GetComment(T_COMMENT*)
{
    return false;
}

bool CKPXParameter::SetComment(const T_COMMENT&)
{
    return false;
}

bool CKPXParameter::GetModulLabel(BYTE, T_MODUL_LABEL*, LONG*)
{
    return false;
}

bool CKPXParameter::GetLabelSettings(T_LABEL_PRINT_SETTINGS*)
{
    return false;
}

bool CKPXParameter::SetLabelSettings(const T_LABEL_PRINT_SETTINGS&)
{
    return false;
}

bool CKPXParameter::GetStatus(LONG, T_DTM_STATUS*)
{
    return false;
}

bool CKPXParameter::GetHwdbText(LONG, T_HWDB_TEXT* text)
{
    if (text) {
        text->found = 0;
        text->text.Empty();
    }
    return true;
}

bool CKPXParameter::GetModuleDescription(T_DEVICE_INFO*)
{
    return false;
}

bool CKPXParameter::LockDataSet(VARIANT_BOOL* granted)
{
    if (!granted)
        return false;
    CDataSetFunctions* functions = GetDataSetFunctions();
    if (!m_locked && functions) {
        BYTE request = 1;
        const CGUID lockId = functions->LockDataSet(0, &request);
        if (request == 1) {
            m_lockId = lockId;
            m_locked = true;
        }
    }
    *granted = m_locked ? VARIANT_TRUE : VARIANT_FALSE;
    return true;
}

bool CKPXParameter::UnlockDataSet(VARIANT_BOOL* done)
{
    if (!done)
        return false;
    CDataSetFunctions* functions = GetDataSetFunctions();
    if (m_locked && functions)
        functions->UnlockDataSet(m_lockId);
    m_locked = false;
    *done = VARIANT_TRUE;
    return true;
}

bool CKPXParameter::PrintDocumentation(LONG)
{
    return false;
}

bool CKPXParameter::GetHelpFilePath(CComBSTR* path)
{
    if (!path)
        return false;
    try {
        CComBSTR folder;
        CComBSTR file;
        CLanguageResources* language = GetLanguageResources();
        if (GetModuleDirectory(std::addressof(folder)) && language &&
            language->LoadText(KPX_TEXT_HELP_FILE, std::addressof(file))) {
            folder += file;
            *path = folder;
        } else {
            *path = L"";
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXParameter::IsEthernetModule(VARIANT_BOOL*)
{
    return false;
}

bool CKPXParameter::OpenSlotFunction(LONG)
{
    return false;
}

bool CKPXParameter::GetModulInfo(LONG, T_MODUL_RECORD*, LONG* status)
{
    if (status)
        *status = StatusFailed;
    return false;
}

void CKPXParameter::NotifyParameterChanged()
{
    if (CDataSetFunctions* functions = GetDataSetFunctions())
        functions->SaveRequest();
}

bool CKPXParameter::GetSlotCompareResult(LONG, T_COMPARE_TEXT* compare)
{
    if (!compare)
        return false;
    compare->bEqual = 0;
    compare->message.Empty();
    if (CLanguageResources* language = GetLanguageResources())
        language->LoadText(KPX_TEXT_DEVICE_OFFLINE, std::addressof(compare->message));
    return true;
}

HRESULT CKPXParameter::GetModulErrorFlag(VARIANT_BOOL*)
{
    return E_FAIL;
}

HRESULT CKPXParameter::GetKPXStateFlag(VARIANT_BOOL* flag)
{
    if (!flag)
        return E_POINTER;
    *flag = VARIANT_TRUE;
    return S_OK;
}

HRESULT CKPXParameter::IsOffline(VARIANT_BOOL* offline)
{
    if (!offline)
        return E_POINTER;
    *offline = VARIANT_TRUE;
    return S_OK;
}

bool CKPXParameter::GetHartLiveList(BYTE, LONG, LONG* error, T_IF_HLL_DATA*)
{
    if (error)
        *error = ErrorNotOnline;
    return true;
}

bool CKPXParameter::GetIMData(BYTE, LONG, LONG* error, T_IM_LIST_ENTRY*)
{
    if (error)
        *error = ErrorNotOnline;
    return true;
}

bool CKPXParameter::ReadStationDiagnosis(LONG, BYTE* dataValid)
{
    if (dataValid)
        *dataValid = 0;
    return false;
}

bool CKPXParameter::QueueDownloadRequest(CGUID, CComBSTR)
{
    return false;
}

HRESULT CKPXParameter::FinishDownload(bool success, CGUID invokeId, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    try {
        if (!success) {
            if (CLanguageResources* language = GetLanguageResources())
                language->sendOnErrorMessage(KPX_TEXT_DOWNLOAD_FAILED);
            const CComBSTR id = invokeId.GetString();
            CDtmProperties* properties = GetProperties();
            if (properties && !(invokeId == CGUID(OwnInvokeId))) {
                CComPtr<IFrameEvents> events;
                if (CComPtr<IFrameContainer> container = properties->GetContainer())
                    container->QueryInterface(IID_IFrameEvents, reinterpret_cast<void**>(&events));
                if (events)
                    events->OnDownloadFinished(id, VARIANT_FALSE);
            }
        }
        *result = VARIANT_TRUE;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

bool CKPXParameter::StartUpload(CGUID, CComBSTR)
{
    return false;
}
