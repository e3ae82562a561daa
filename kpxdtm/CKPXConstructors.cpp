/*
 * Builds the objects of the central-module DTM and ties them together through the data set and the
 * communication that it remembers. The calls depend on their order: createParameter first, then
 * createCommunication, which asks the data set whether to build the PROFIBUS or the Ethernet link,
 * then createChannelCommunication, which needs both. Objects made early receive the address of a
 * factory field rather than its value, so they see what is filled in later. For Ethernet the two
 * TCP ports come from a settings file in the module's directory, with defaults when it is absent
 * or refused.
 */
#include "kpxdtm/CKPXConstructors.h"
#include "kpxdtm/CKPXDTMFunctions.h"

#include "common/helperclass/CDebugLogger.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDTMFunctions.h"
#include "dtmcore/CDtm.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/ModuleFileInformation.h"
#include "kpxdtm/CKPXChannelCommunication.h"
#include "kpxdtm/CKPXChildTopology.h"
#include "kpxdtm/CKPXCommunicationEthernet.h"
#include "kpxdtm/CKPXCommunicationPB.h"
#include "kpxdtm/CKPXDtmHost.h"
#include "kpxdtm/CKPXInformation.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/CKPXPrivateInterfaces.h"

#include "common/helperclass/ModuleIdentity.h"
#include "platform/win/CodePage.h"
#include "platform/win/Path.h"
#include "platform/win/Profile.h"

#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// What the factory notes when it refuses (the texts stay in the logger).
constexpr const wchar_t* NoParameterObject =
    L"[ZV7KPXDTM][CKPXConstructors::createChannelCommunication] Es wurden zuvor kein Parameterobjekt erzeugt";
// Logged when either object is missing, so the text alone does not tell which one.
constexpr const wchar_t* NoParameterOrCommunication = L"[ZV7KPXDTM][CKPXConstructors::createChannelCommunication] Es "
                                                      L"wurden zuvor kein Parameter- oder Kommunikationsobjekt erzeugt";

void NoteRefusal(const wchar_t* text)
{
    GetModuleLogger().LogWide(text);
}

// One port value of the settings: digits only (blanks around them aside), 1 to 65535.
bool ParsePort(const std::wstring& text, LONG* port)
{
    // Blanks are trimmed by index: " 8080 " gives first 1 and last 4, four characters. Text that
    // is empty or all blanks gives npos and is refused.
    std::size_t first = text.find_first_not_of(L" \t");
    std::size_t last = text.find_last_not_of(L" \t");
    // At most five characters pass, so value cannot exceed 99999 and the sum below cannot overflow
    // a LONG. The price is that "000080" is refused although its value would be in range.
    if (first == std::wstring::npos || last - first + 1 > 5)
        return false;
    LONG value = 0;
    for (std::size_t at = first; at <= last; ++at) {
        if (!std::iswdigit(text[at]))
            return false;
        value = value * 10 + (text[at] - L'0');
    }
    // Five digits can still be too large: "70000" gets this far and is refused here. The caller's
    // port is written only after this check.
    if (value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

// A missing key yields an empty string, which ParsePort refuses, so *port keeps the value it came
// in with. The caller must therefore store the default first.
void ReadPort(const std::wstring& file, const wchar_t* key, LONG* port)
{
    wchar_t buffer[32] = {};
    GetPrivateProfileStringW(CKPXConstructors::PortSettingsSection, key, L"", buffer, std::size(buffer), file.c_str());
    ParsePort(buffer, port);
}

// One row of the function list; resizable rows follow the logger's switch.
struct T_KPX_FUNCTION {
    LONG functionId;
    bool frameControl;
    LONG textId;
    BYTE hasGUI;
    LONG availability;
    bool resizable;
    BYTE printable;
    LONG kind;
};

// Values stand in the field order of T_KPX_FUNCTION, so {1003, true, 207, 1, 0, true, 1, 7} is
// function 1003 with text 207, availability 0 and kind 7. The rows are registered in the order
// they have here. A row with frameControl false is registered with an empty ProgID.
const T_KPX_FUNCTION KPXFunctions[] = {
    {1009, true, 209, 1, 2, true, 1, 1},    {1003, true, 207, 1, 0, true, 1, 7},
    {1002, true, 207, 1, 1, true, 1, 6},    {1001, true, 208, 1, 2, true, 1, 3},
    {1008, true, 220, 1, 2, true, 1, 0},    {1000, true, 210, 1, 2, true, 1, 0},
    {20000, false, 305, 0, 1, false, 0, 0}, {20001, false, 306, 0, 2, false, 0, 0},
    {20002, false, 357, 0, 2, false, 0, 0}, {20003, false, 358, 0, 2, false, 0, 0},
    {1004, true, 205, 1, 2, true, 1, 0},    {1005, true, 204, 1, 2, true, 1, 0},
    {1006, true, 219, 1, 2, true, 1, 0},    {1007, true, 300, 1, 2, true, 1, 0},
    {5000, true, 357, 0, 3, true, 1, 0},
};

}  // namespace

CKPXConstructors::CKPXConstructors(CDtm* dtm, CFdtChannelCollection** channels)
    : m_dtm(dtm), m_database(std::make_shared<CBrenkHWDBProxy>()), m_databaseField(m_database.get()),
      m_channels(channels)
{
    CComBSTR folder;
    // Passes the address of the CComBSTR object itself, whatever its operator& would return. If
    // the directory cannot be found, no schema path is set and construction still succeeds.
    if (GetModuleDirectory(std::addressof(folder))) {
        folder += L"\\";
        folder += CatalogueFolder;
        folder += L"\\";
        m_database->setXMLSchemaPath(folder);
    }
}

CKPXConstructors::~CKPXConstructors()
{
    // The data set outlives the factory: its road to the station must not
    // lead into the factory once it has gone.
    if (m_parameter)
        m_parameter->SetCommunicationHolder(nullptr);
}

// True also means that there is no file to judge, either because the module's directory is unknown
// or because the file is absent. The refusal text is written only when the result is false and the
// pointer is not null.
bool CKPXConstructors::PortSettingsTrusted(std::wstring* refusal)
{
    CComBSTR folder;
    if (!GetModuleDirectory(std::addressof(folder)))
        return true;
    const std::wstring file = std::wstring(folder.m_str) + L"\\" + PortSettingsFile;
    std::error_code code;
    // symlink_status looks at the link and not at its target, so a link that leads nowhere still
    // counts as present and goes on to the trust check.
    if (!std::filesystem::exists(std::filesystem::symlink_status(zv7::win::ToNativePath(file), code)))
        return true;
    std::string why;
    if (IsTrustedModulePath(file, &why))
        return true;
    if (refusal)
        *refusal = L"the port settings \"" + zv7::win::Utf8ToWide(zv7::win::ToNativePath(file)) + L"\" are not used: " +
                   zv7::win::Utf8ToWide(why);
    return false;
}

// With both pointers given, the defaults are stored before anything can fail, so a false result
// still leaves two usable ports. With either pointer null nothing is written and the result is
// true.
bool CKPXConstructors::ReadPortSettings(LONG* serviceBusPort, LONG* hartPort, std::wstring* refusal)
{
    if (!serviceBusPort || !hartPort)
        return true;
    *serviceBusPort = DefaultServiceBusPort;
    *hartPort = DefaultHartPort;
    CComBSTR folder;
    if (!GetModuleDirectory(std::addressof(folder)))
        return true;
    if (!PortSettingsTrusted(refusal))
        return false;
    const std::wstring file = std::wstring(folder.m_str) + L"\\" + PortSettingsFile;
    // Each key stands for itself: if this value is 0 or not a number, its default stays while a
    // valid HART port is still taken over.
    ReadPort(file, ServiceBusPortKey, serviceBusPort);
    ReadPort(file, HartPortKey, hartPort);
    return true;
}

CDtmParameter* CKPXConstructors::createParameter(CDataSetFunctions* functions)
{
    try {
        // Stored only if construction succeeds; an exception leaves m_parameter as it was and
        // returns null. The data set shares ownership of the database through the shared pointer.
        m_parameter = new CKPXParameter(functions, m_dtm ? m_dtm->GetLanguageResources() : nullptr, m_database);
        // The data set's online services reach the station through the
        // communication made later.
        m_parameter->SetCommunicationHolder(&m_communication);
        return m_parameter;
    } catch (...) {
        return nullptr;
    }
}

// Has no try of its own, unlike createParameter, so an exception from the constructor reaches the
// caller. The same holds for createFunctions and createPrivateInterfaces.
CDtmInformation* CKPXConstructors::createInformation(CComBSTR version, CComBSTR date)
{
    return new CKPXInformation(version, date, m_database, m_dtm ? m_dtm->GetLanguageResources() : nullptr);
}

CChannelCommunication* CKPXConstructors::createChannelCommunication(ULONG channel, FDTXMLMsg* xmlMsg, CComBSTR,
                                                                    CDtmProperties* properties)
{
    try {
        // The new object receives both pointers by value, so both must exist by now.
        if (!m_parameter || !m_communication) {
            NoteRefusal(NoParameterOrCommunication);
            return nullptr;
        }
        return MakeChannelCommunication(channel, xmlMsg, properties);
    } catch (...) {
        return nullptr;
    }
}

CChannelCommunication* CKPXConstructors::MakeChannelCommunication(ULONG channel, FDTXMLMsg* xmlMsg,
                                                                  CDtmProperties* properties)
{
    return new CKPXChannelCommunication(channel, xmlMsg, m_communication, m_parameter, properties, &m_databaseField,
                                        m_dtm ? m_dtm->GetLanguageResources() : nullptr);
}

CCommunication* CKPXConstructors::createCommunication(FDTXMLMsg* xmlMsg, CDtmProperties* properties,
                                                      IOnlineState* onlineState, CStatemachine* stateMachine)
{
    try {
        if (!m_parameter) {
            NoteRefusal(NoParameterObject);
            return nullptr;
        }
        bool profibus = false;
        // When the data set cannot tell its variant, the link made earlier is returned unchanged,
        // or the field's present value if none was made.
        if (!m_parameter->IsProfibusModule(&profibus))
            return m_communication;
        IUnknown* dtm = m_dtm ? m_dtm->GetControllingUnknown() : nullptr;
        ILanguageResources* language = m_dtm ? m_dtm->GetLanguageResources() : nullptr;
        if (profibus) {
            m_communication = new CKPXCommunicationPB(dtm, m_parameter, xmlMsg, properties, onlineState, stateMachine,
                                                      m_database.get(), language);
        } else {
            // Start values only, since ReadPortSettings stores the same defaults itself.
            LONG serviceBusPort = DefaultServiceBusPort;
            LONG hartPort = DefaultHartPort;
            // Refused settings are named now; the link refuses every
            // connect while they stay so.
            std::wstring refusal;
            // A refusal does not stop the construction: the link is still built, with the default
            // ports, and the same reason goes to the log and, if language resources exist, to the
            // frame.
            if (!ReadPortSettings(&serviceBusPort, &hartPort, &refusal)) {
                GetModuleLogger().LogWide(refusal.c_str());
                if (language)
                    language->sendOnErrorMessageText(CComBSTR(refusal.c_str()));
            }
            // The bus address goes in as a pointer to the data set's field, so an address changed
            // later counts without a new link. The ports go in by value and stay fixed for this
            // link's life.
            m_communication = new CKPXCommunicationEthernet(
                dtm, m_parameter, xmlMsg, properties, onlineState, stateMachine, m_database.get(),
                m_parameter->GetBusAddressField(), serviceBusPort, hartPort, language);
        }
        return m_communication;
    } catch (...) {
        return nullptr;
    }
}

CChildTopology* CKPXConstructors::createChildTopology(FDTXMLMsg* xmlMsg, CDTMFunctions* functions,
                                                      CDtmProperties* properties, CDataSetFunctions*)
{
    try {
        // Takes the address of m_parameter, so the topology follows the field if createParameter
        // runs again. That address is valid only as long as this factory lives.
        return new CKPXChildTopology(xmlMsg, functions, properties, &m_parameter);
    } catch (...) {
        return nullptr;
    }
}

void CKPXConstructors::registerFunctions(CDTMFunctions* functions)
{
    if (!functions)
        return;
    // Read once for the whole list, so a later change of the switch does not alter functions
    // already registered. With the switch on, row 1009 gets 1 and row 20000 still gets 0, because
    // its own resizable field is false.
    const BYTE resize = GetModuleLogger().IsResizeEnabled() ? 1 : 0;
    for (const T_KPX_FUNCTION& f : KPXFunctions)
        functions->AddFunction(f.functionId, CComBSTR(f.frameControl ? FrameControlProgId : L""), f.textId, f.hasGUI,
                               f.availability, f.resizable ? resize : 0, f.printable, f.kind);
}

CDTMFunctions* CKPXConstructors::createFunctions(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer,
                                                 CDtmProperties* properties, CDtmParameter* const* dataSet)
{
    auto* functions =
        new CKPXDTMFunctions(xmlMsg, observer, properties, m_dtm ? m_dtm->GetLanguageResources() : nullptr, dataSet);
    // Called on the finished object, before the caller has received it.
    functions->ReportRefusedTools();
    return functions;
}

CDtmPrivateInterfaces* CKPXConstructors::createPrivateInterfaces(CDtm* dtm)
{
    // Uses the dtm passed in, not m_dtm. The host is handed over in a unique_ptr, so its ownership
    // moves to the new object.
    return new CKPXPrivateInterfaces(std::make_unique<CKPXDtmHost>(dtm));
}

// Lets callers create the factory knowing only its base type. The object comes from a plain new
// and is not kept here, so the caller takes charge of it.
CDtmSpeficConstructors* CreateKPXConstructors(CDtm* dtm, CFdtChannelCollection** channels)
{
    return new CKPXConstructors(dtm, channels);
}
