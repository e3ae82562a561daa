/*
 * InvokeFunction decodes the call, finds the library's folder and the data set, and passes the
 * work to the data set and a CSV object made for this call. HRESULT and result say different
 * things: the first whether the call could be read and handled, the second whether the function
 * succeeded. Refused import tools reach the log and the frame through Report, either after an
 * export or from ReportRefusedTools, which checks without starting anything.
 */
#include "kpxdtm/CKPXDTMFunctions.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/ModuleFileInformation.h"
#include "common/helperclass/CDebugLogger.h"
#include "dtmcore/CLanguageResources.h"
#include "kpxdtm/CKPXCSVImportExport.h"
#include "kpxdtm/CKPXControllerProject.h"
#include "kpxdtm/CKPXParameter.h"

#include "platform/win/Path.h"

#include <filesystem>
#include <memory>

CKPXDTMFunctions::CKPXDTMFunctions(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer, CDtmProperties* properties,
                                   CLanguageResources* language, CDtmParameter* const* dataSet)
    : CDTMFunctions(xmlMsg, observer, properties, language), m_language(language), m_dataSet(dataSet)
{
}

CKPXDTMFunctions::~CKPXDTMFunctions() = default;

HRESULT CKPXDTMFunctions::InvokeFunction(BSTR*, BSTR* functionCall, VARIANT_BOOL* result)
{
    try {
        // Set first, so that each early return below leaves a defined "not succeeded" behind.
        if (result)
            *result = VARIANT_FALSE;
        FDTFunctionCall call(0);
        if (!functionCall || !m_xmlMsg || !m_xmlMsg->ReadFunctionCall(CComBSTR(*functionCall), call))
            return E_FAIL;
        CComBSTR folder;
        // std::addressof goes round CComBSTR's own operator&. A missing folder or data set is no
        // error of the call: S_OK, with the result still false.
        if (!GetModuleDirectory(std::addressof(folder)))
            return S_OK;
        // The pointer is read at each call through its address, so a data set made after this
        // object is found too.
        auto* dataSet = dynamic_cast<CKPXParameter*>(m_dataSet ? *m_dataSet : nullptr);
        if (!dataSet)
            return S_OK;
        bool profibus = false;
        // Ethernet also stands in when the data set cannot tell the kind of its module.
        const LONG mode = dataSet->IsProfibusModule(&profibus) && profibus ? CKPXCSVImportExport::AddressProfibus
                                                                           : CKPXCSVImportExport::AddressEthernet;
        auto csv = std::make_unique<CKPXCSVImportExport>(std::wstring(folder.m_str ? folder.m_str : L""));
        bool done = false;
        switch (call.GetFunctionId()) {
        case ImportSignalList: {
            CComBSTR report;
            // Success with an empty report is the cancelled dialog: nothing is applied or told,
            // and done stays true. A failure is told even when the report is empty.
            done = csv->Import(std::addressof(report), mode);
            if (done && report.Length() > 0)
                done = dataSet->ApplySignalListImport(csv.get(), std::wstring(report.m_str));
            // A cancelled dialog read nothing and says nothing.
            if (!done || report.Length() > 0)
                dataSet->TellSignalListImport(*csv, done);
            break;
        }
        // The CSV object is filled first; if that fails, Export is not called.
        case ExportSignalList: done = dataSet->FillSignalListExport(csv.get()) && csv->Export(mode); break;
        case ExportModuleList: done = dataSet->ExportModuleList(); break;
        case ExportControllerProject: {
            std::wstring refusal;
            done = dataSet->ExportControllerProject(&refusal);
            if (!refusal.empty())
                Report(refusal);
            break;
        }
        // An unknown function id leaves done false: S_OK with a false result.
        default: break;
        }
        if (done && result)
            *result = VARIANT_TRUE;
        return S_OK;
    } catch (...) {
        // No exception may cross the COM boundary to the caller.
        return E_FAIL;
    }
}

void CKPXDTMFunctions::ReportRefusedTools()
{
    CComBSTR folder;
    if (!GetModuleDirectory(std::addressof(folder)) || !folder.m_str)
        return;
    const std::wstring library(folder.m_str);
    for (const wchar_t* tool : {CKPXControllerProject::ToolNewer, CKPXControllerProject::ToolOlder}) {
        // A tool that is not there is named when it is asked for.
        std::error_code code;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // there and is checked.
        if (!std::filesystem::exists(
                std::filesystem::symlink_status(zv7::win::ToNativePath(library + L"\\" + tool), code)))
            continue;
        std::wstring why;
        if (!CKPXControllerProject::IsToolTrusted(library, tool, &why))
            Report(why);
    }
}

void CKPXDTMFunctions::Report(const std::wstring& text)
{
    GetModuleLogger().LogWide(text.c_str());
    // Without language resources the text reaches the log alone.
    if (m_language)
        m_language->sendOnErrorMessageText(CComBSTR(text.c_str()));
}
