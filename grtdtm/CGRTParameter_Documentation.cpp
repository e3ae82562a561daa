// The I/O module's documents: the documentation of its functions, the
// device identification of a module type, the online compare of its slot
// (which the parent central module makes), its device status and the
// checks against the catalogue and another DTM instance.
#include "grtdtm/CGRTParameter.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/XmlValueCopy.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDocumentationConverter.h"
#include "dtmcore/COfflineCompare.h"
#include "grtdtm/CGRTCommunication.h"
#include "grtdtm/GRTStringTable.h"
#include "servicebus/CZV7ModulConnection.h"
#include "servicebus/CZV7ServiceBusIM.h"
#include "servicebus/CZV7ValueCollection.h"

#include <cwchar>
#include <functional>

namespace {

// The parts of the documentation by function id.
constexpr LONG DocumentAbout = 2000;
constexpr LONG DocumentSignals = 2001;
constexpr LONG DocumentParameters = 2002;
constexpr LONG DocumentOnlineParameters = 2003;
constexpr LONG DocumentIM = 2004;
constexpr LONG DocumentComment = 2005;
constexpr LONG DocumentTerminals = 2006;
constexpr const wchar_t* AboutTitle = L"About GRT";
constexpr const wchar_t* SignalsTitle = L"Signale/Diagnosen GRT";
constexpr const wchar_t* ParametersTitle = L"Parameter GRT";
constexpr const wchar_t* IMTitle = L"Identification and Maintenance";
constexpr const wchar_t* CommentTitle = L"Kommentar GRT";
constexpr const wchar_t* TerminalsTitle = L"Anschlüsse GRT";
constexpr const wchar_t* SignalParametersTitle = L"Parameter Signal";
// The identification of every operating mode.
constexpr const wchar_t* IdentificationRevision = L"1.0";
constexpr LONG IdentificationKind = 0;
constexpr const wchar_t* StationBusProtocol = L"3B0709A4-037D-4d97-AA7F-29145B95CEC2";
// Added to the slot number to reach the module's entry in the identification list: slot 1 reads
// entry 2 and slot 16 reads entry 17.
constexpr unsigned int ImEntryOfSlot = 1;
// The FDT status flags of the device status and the compare result.
constexpr LONG DeviceOk = 0;
constexpr LONG DeviceError = 2;
constexpr LONG CompareEqual = 0;
constexpr LONG CompareNotEqual = 1;
constexpr LONG NoConnection = 3;

}  // namespace

// Runs through the parts in a fixed order and lets the lambda below decide which of them
// contribute. Id 5000 takes them all, 2001 takes just the signals and diagnoses, and an id that
// matches no part still builds a document, with an empty title and empty lists. The caller's
// pointer is written on success alone, so after false it holds what it held before.
bool CGRTParameter::GetDocumentation(LONG functionId, const T_VERSION_INFO& version, BSTR* document)
{
    FDTXMLMsg* xml = GetXmlMsg();
    if (!document || !xml)
        return false;
    try {
        const VersionInformationElement versionElement(version.name.m_str ? version.name.m_str : L"",
                                                       version.vendor.m_str ? version.vendor.m_str : L"",
                                                       version.version.m_str ? version.version.m_str : L"",
                                                       version.date.m_str ? version.date.m_str : L"");
        CDocumentationConverter converter(m_database.get(), GetLanguageResources());
        XmlDocumentVariableList variables;
        XmlGraphicReferenceList pictures;
        const bool whole = functionId == WholeDocumentation;
        CComBSTR title;
        // A part asked alone gives the document its title; the whole
        // documentation opens each part with a variable of its title.
        const auto part = [&](bool asked, const wchar_t* partTitle, const std::function<void()>& content) {
            // A part that is not wanted returns before its content runs, so asking for the comment
            // does not touch the identification list or the connection picture.
            if (!whole && !asked)
                return;
            if (whole)
                variables.Append(DocumentVariableElement(L"", partTitle));
            else
                title = partTitle;
            content();
        };
        part(functionId == DocumentAbout, AboutTitle, [&] {
            T_ID_TEXT database;
            GetAboutInfo(&database);
            converter.ConvertDtmIdentity(database, GRT_TEXT_ABOUT_FIRST, variables);
        });
        part(functionId == DocumentSignals, SignalsTitle, [&] {
            converter.ConvertValueCollection(m_diagnoses.get(), variables);
            converter.ConvertValueCollection(m_signals.get(), variables);
        });
        part(functionId == DocumentParameters || functionId == DocumentOnlineParameters, ParametersTitle,
             [&] { converter.ConvertValueCollection(m_parameters.get(), variables); });
        part(functionId == DocumentIM, IMTitle, [&] {
            T_IM_LIST_ENTRY entry;
            // The adapter is handed over right before use, because the communication object can
            // appear or go during the life of the data set. GetIMRecord does the same.
            m_im->SetAdapter(Adapter());
            m_im->GetEntry(static_cast<unsigned int>(m_slot) + ImEntryOfSlot, &entry);
            converter.ConvertModuleNumbers(entry, variables);
        });
        part(functionId == DocumentComment, CommentTitle,
             [&] { converter.ConvertSingleComment(CComBSTR(m_comment.c_str()), variables); });
        part(functionId == DocumentTerminals, TerminalsTitle, [&] {
            CComBSTR picture(L"");
            // A failed lookup resets the path to an empty string, so nothing left in it by the
            // failed call reaches the document. The terminals are converted either way.
            if (!m_connection->GetConnectionPicturePath(std::addressof(picture)))
                picture = L"";
            converter.ConvertTerminals(picture, pictures);
        });
        // Held until the function returns, so a rebuild for another module id cannot delete the
        // per-signal collections while they are being converted.
        std::lock_guard<std::recursive_mutex> hold(m_signalLock);
        // The function id is 2100 plus the position in the list, not the signal's handle: 2103
        // documents the entry at position 3. In the whole documentation each signal gets its own
        // title variable, with the same text for all of them.
        for (std::size_t position = 0; position < m_signalParameters.size(); ++position)
            part(functionId == FirstSignalFunction + static_cast<LONG>(position), SignalParametersTitle,
                 [&] { converter.ConvertValueCollection(m_signalParameters[position].second.get(), variables); });
        CComBSTR text;
        // The title is still null for the whole documentation, where the titles are variables
        // instead. An empty string replaces it.
        const bool built = xml->CreateDocumentation(title.m_str ? title : CComBSTR(L""), versionElement, variables,
                                                    pictures, text);
        // The text is handed over only after a successful build. Detach then passes ownership of
        // the string to the caller, who has to free it.
        if (!built)
            return false;
        *document = text.Detach();
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameter::GetDeviceIdentification(CComBSTR request, CComBSTR* document)
{
    return GetDeviceIdentificationInformation(request, document);
}

// Answers for the device type named in the request, not for the module this data set currently
// holds. The member module id is not used here.
bool CGRTParameter::GetDeviceIdentificationInformation(CComBSTR request, CComBSTR* document)
{
    FDTXMLMsg* xml = GetXmlMsg();
    if (!document || !xml || !m_database)
        return false;
    try {
        FullDtmDeviceTypeElement deviceType(L"", 0, 0, L"");
        if (!xml->ReadTypeRequest(request, deviceType))
            return false;
        // The type request names the module id as text.
        const CComBSTR subDeviceType = XmlTextValue(deviceType.attributes[1]);
        // A missing text gives 0, and so does one that does not start with a number, because
        // wcstol stops at the first character it cannot use.
        const LONG moduleId = subDeviceType.m_str ? std::wcstol(subDeviceType.m_str, nullptr, 10) : 0;
        XmlDeviceIdentificationList entries;
        T_OPERATION_MODE_ENTRY mode;
        // The catalogue is asked position by position until it has no further mode, which gives
        // one identification per operating mode. A module id without modes leaves the list empty,
        // and the document is created all the same.
        for (ULONG position = 0; m_database->getOperationMode(moduleId, Language(), position, &mode); ++position) {
            T_DEVICE_IDENTIFICATION entry;
            // The ident number is a 16-bit field, so the lower 16 bits of the mode's own module id
            // go in. It differs from entry to entry, while manufacturer and revisions are the same
            // in all.
            entry.identNumber = static_cast<WORD>(mode.modulID);
            entry.manufacturerId = static_cast<WORD>(ManufacturerId);
            entry.orderId = L"";
            entry.hardwareRevision = IdentificationRevision;
            entry.softwareRevision = IdentificationRevision;
            entries.Append(entry);
        }
        return xml->CreateProfibusDeviceTypeIdent(IdentificationKind, CComBSTR(StationBusProtocol), entries,
                                                  *document);
    } catch (...) {
        return false;
    }
}

// A true return means that a document was made, not that the slot compared equal. The caller has
// to read the result from the document.
bool CGRTParameter::OnlineCompare(CComBSTR* document)
{
    FDTXMLMsg* xml = GetXmlMsg();
    if (!document || !xml)
        return false;
    try {
        const std::shared_ptr<CKPXParentHandler> parent = GetParentHandler();
        T_COMPARE_TEXT compare;
        // A parent link alone is not enough: communication must be set too, and the parent must
        // deliver its text. If one of the three is lacking, the code falls through to the
        // communication error below.
        if (CommunicationSet() && parent && parent->GetOnlineCompareText(&compare)) {
            XmlEnumeratorEntryList entries;
            // Just the value 1 counts as equal. With another value the parent's message goes in as
            // an error entry and the result is CompareNotEqual; an equal result carries an empty
            // list.
            if (compare.bEqual != 1)
                entries.Append(EnumeratorEntryElement(L"Error", 0, compare.message.m_str ? compare.message.m_str : L""));
            xml->CreateOnlineCompare(CompareResultElement(compare.bEqual == 1 ? CompareEqual : CompareNotEqual),
                                     entries, *document);
            return true;
        }
        // Without an answer from the parent the document reports a missing connection under this
        // DTM's name.
        CComBSTR name;
        CDtmParameter::GetName(std::addressof(name));
        xml->CreateOnlineCompareError(CommunicationErrorElement(NoConnection, L"", L"", name.m_str ? name.m_str : L""),
                                      *document);
        return true;
    } catch (...) {
        return false;
    }
}

HRESULT CGRTParameter::GetDeviceStatusDocument(CComBSTR* document)
{
    // The links must be made first, because GetDeviceStatus uses the diagnosis link as it finds it
    // and reports an error when it is null. S_FALSE thus means that no parent could be reached,
    // E_FAIL that the document could not be made.
    if (!ConnectToParent(GetProperties()))
        return S_FALSE;
    return GetDeviceStatus(document) ? S_OK : E_FAIL;
}

bool CGRTParameter::GetDeviceStatus(CComBSTR* document)
{
    FDTXMLMsg* xml = GetXmlMsg();
    if (!document || !xml)
        return false;
    try {
        // The status starts as an error and turns to OK when the whole chain of tests below holds,
        // so a test that cannot be made counts as an error.
        LONG status = DeviceError;
        CGRTCommunication* communication = Communication();
        const std::shared_ptr<CZV7ServiceBusDiagnoseProxy> link = GetDiagnosisLink();
        VARIANT_BOOL fault = VARIANT_FALSE;
        // The order matters: the communication pointer is tested before the calls that go through
        // it, and the link before the state test, which is the last and asks the central module.
        if (communication && !communication->HasServicebusError() &&
            communication->GetConnectionManagement()->IsConnected() && communication->IsCommunicationSet() && link &&
            link->TestCentralModuleState(0, &fault) == S_OK)
            status = DeviceOk;
        return xml->CreateDeviceStatus(status, XmlEnumeratorEntryList(), *document);
    } catch (...) {
        return false;
    }
}

// True when the catalogue knows the current module id. The module's record is read and thrown
// away, and the station is not asked.
bool CGRTParameter::Verify()
{
    try {
        T_ZV7_MODULINFO module;
        return GetModuleType(&module);
    } catch (...) {
        return false;
    }
}

// The partner is named here and not in OfflineCompare, which therefore depends on this call having
// come first. ReleaseCompare ends the sequence. An exception becomes E_FAIL in all three, so that
// none leaves through the interface.
HRESULT CGRTParameter::InitCompare(CComBSTR partnerTag, VARIANT_BOOL* result)
{
    try {
        return m_offlineCompare->InitCompare(partnerTag, result);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CGRTParameter::OfflineCompare(VARIANT_BOOL* result)
{
    try {
        return m_offlineCompare->Compare(result);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CGRTParameter::ReleaseCompare(VARIANT_BOOL* result)
{
    try {
        return m_offlineCompare->ReleaseCompare(result);
    } catch (...) {
        return E_FAIL;
    }
}
