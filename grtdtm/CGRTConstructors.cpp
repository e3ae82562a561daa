/*
 * Builds the parts of an I/O-module DTM on request and fills its function list. The order of calls
 * matters: the data set comes first, then the communication, then the channel communications,
 * while the child topology needs only the data set. Two plain pointers, noted when the data set
 * and the communication are made, carry this order: a later operation tests them and hands them,
 * or their addresses, to the part it builds. Where a part cannot be had, the caller mostly gets
 * null and must check for it.
 */
#include "grtdtm/CGRTConstructors.h"

#include "common/helperclass/CDebugLogger.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDTMFunctions.h"
#include "dtmcore/CDtm.h"
#include "dtmcore/CFunctionEntry.h"
#include "dtmcore/ModuleFileInformation.h"
#include "grtdtm/CGRTChildTopology.h"
#include "grtdtm/CGRTCommunication.h"
#include "grtdtm/CGRTInformation.h"
#include "grtdtm/CGRTParameter.h"
#include "grtdtm/CGRTPrivateInterfaces.h"
#include "grtdtm/GRTCommunicationMaker.h"
#include "grtdtm/GRTStringTable.h"

#include <memory>

namespace {

// What the factory notes when it refuses (the texts stay in the logger).
constexpr const wchar_t* NoParameterOrCommunication = L"[ZV7GRT][CGRTConstructors::createChannelCommunication] Es "
                                                      L"wurde zuvor kein Parameter- oder Kommunikationsobjekt erzeugt!";
constexpr const wchar_t* NoParameterObject =
    L"[ZV7GRT][CGRTConstructors::createCommunication] Es wurde zuvor kein Parameterobjekt erzeugt";

// Only logs; the refusing operation still has to return null itself.
void NoteRefusal(const wchar_t* text)
{
    GetModuleLogger().LogWide(text);
}

// One row of the function list; every row has a user interface and
// follows the logger's resize switch.
struct T_GRT_FUNCTION {
    LONG functionId;
    LONG textId;
    LONG availability;
    BYTE printable;
    LONG kind;
};

// Seven of the eight functions; the address function is added apart in registerFunctions. Rows
// 2003 and 2002 share one text and exclude each other by availability, so the user sees the same
// label with communication (online) and without it (offline).
const T_GRT_FUNCTION GRTFunctions[] = {
    {2001, GRT_TEXT_SIGNALS, FUNCTION_ALWAYS, 1, FUNCTION_KIND_DIAGNOSIS},
    {2003, GRT_TEXT_PARAMETER, FUNCTION_WITH_COMMUNICATION, 1, FUNCTION_KIND_ONLINE_PARAMETERIZE},
    {2002, GRT_TEXT_PARAMETER, FUNCTION_WITHOUT_COMMUNICATION, 1, FUNCTION_KIND_OFFLINE_PARAMETERIZE},
    {2000, GRT_TEXT_ABOUT, FUNCTION_ALWAYS, 1, FUNCTION_KIND_OWN},
    {2004, GRT_TEXT_IM, FUNCTION_ALWAYS, 1, FUNCTION_KIND_OWN},
    {2005, GRT_TEXT_COMMENT, FUNCTION_ALWAYS, 1, FUNCTION_KIND_OWN},
    {2006, GRT_TEXT_TERMINALS, FUNCTION_ALWAYS, 1, FUNCTION_KIND_OWN},
};

}  // namespace

// The schema path is set only when the library's directory can be found. A directory C:\Dtm gives
// C:\Dtm\XML-Files\, with the closing backslash. Data set and information later share this one
// proxy through the shared pointer.
CGRTConstructors::CGRTConstructors(CDtm* dtm) : m_dtm(dtm), m_database(std::make_shared<CBrenkHWDBProxy>())
{
    CComBSTR folder;
    if (GetModuleDirectory(std::addressof(folder))) {
        folder += L"\\";
        folder += CatalogueFolder;
        folder += L"\\";
        m_database->setXMLSchemaPath(folder);
    }
}

CGRTConstructors::~CGRTConstructors()
{
    // The data set outlives the factory: its road to the station must not
    // lead into the factory once it has gone.
    if (m_parameter)
        m_parameter->SetCommunicationHolder(nullptr);
}

// The data set gets the address of m_communication, not its value: the communication can be made
// only after the data set, so the pointer is still null on the first call and is filled in by
// createCommunication. If the constructor throws, m_parameter keeps its former value.
CDtmParameter* CGRTConstructors::createParameter(CDataSetFunctions* functions)
{
    try {
        m_parameter = new CGRTParameter(functions, m_dtm ? m_dtm->GetLanguageResources() : nullptr, m_database,
                                        &m_communication);
        return m_parameter;
    } catch (...) {
        return nullptr;
    }
}

CDtmInformation* CGRTConstructors::createInformation(CComBSTR version, CComBSTR date)
{
    try {
        return new CGRTInformation(version, date, m_database, m_dtm ? m_dtm->GetLanguageResources() : nullptr);
    } catch (...) {
        return nullptr;
    }
}

// Needs both earlier parts: the communication is passed on directly, the data set's slot field is
// read here, and the data set pointer itself goes in by address. The schema folder is not used.
CChannelCommunication* CGRTConstructors::createChannelCommunication(ULONG channel, FDTXMLMsg* xmlMsg, CComBSTR,
                                                                    CDtmProperties* properties)
{
    if (!m_parameter || !m_communication) {
        NoteRefusal(NoParameterOrCommunication);
        return nullptr;
    }
    try {
        return MakeGRTChannelCommunication(m_communication, m_parameter->GetSlotField(), static_cast<LONG>(channel),
                                           xmlMsg, properties, &m_parameter,
                                           m_dtm ? m_dtm->GetLanguageResources() : nullptr);
    } catch (...) {
        return nullptr;
    }
}

// Besides returning the new object, this fills m_communication, which the data set reads through
// its address and createChannelCommunication tests. A throw leaves the former value in place.
// Without a DTM object the communication gets a null outer unknown.
CCommunication* CGRTConstructors::createCommunication(FDTXMLMsg* xmlMsg, CDtmProperties* properties,
                                                      IOnlineState* onlineState, CStatemachine* stateMachine)
{
    if (!m_parameter) {
        NoteRefusal(NoParameterObject);
        return nullptr;
    }
    try {
        m_communication = MakeGRTCommunication(m_dtm ? m_dtm->GetControllingUnknown() : nullptr, m_parameter, xmlMsg,
                                               properties, onlineState, stateMachine);
        return m_communication;
    } catch (...) {
        return nullptr;
    }
}

// Refuses without a log entry when there is no data set, since audit trail and slot field are
// taken from it.
CChildTopology* CGRTConstructors::createChildTopology(FDTXMLMsg* xmlMsg, CDTMFunctions* functions,
                                                      CDtmProperties* properties, CDataSetFunctions*)
{
    if (!m_parameter)
        return nullptr;
    try {
        return new CGRTChildTopology(xmlMsg, functions, properties, m_parameter->GetAuditTrail(),
                                     m_parameter->GetSlotField());
    } catch (...) {
        return nullptr;
    }
}

void CGRTConstructors::registerFunctions(CDTMFunctions* functions)
{
    if (!functions)
        return;
    try {
        // Read once, so all eight functions carry the same resize setting even if the logger's
        // switch changes later.
        const BYTE resize = GetModuleLogger().IsResizeEnabled() ? 1 : 0;
        for (const T_GRT_FUNCTION& f : GRTFunctions)
            functions->AddFunction(f.functionId, CComBSTR(CGRTParameter::FrameControlProgId), f.textId, 1,
                                   f.availability, resize, f.printable, f.kind);
        // Stands outside the table because it has its own control instead of the frame control,
        // and is not printable.
        functions->AddFunction(AddressFunction, CComBSTR(AddressControlProgId), GRT_TEXT_ADDRESSES, 1,
                               FUNCTION_WITHOUT_COMMUNICATION, resize, 0, FUNCTION_KIND_OWN);
    } catch (...) {
    }
}

// The list begins at the first signal function, 2100, above the fixed ids 2000 to 2006 and 24, so
// replacing the signal rows leaves the module's own functions alone.
void CGRTConstructors::RegisterSignalFunctions(CDTMFunctions* functions, CFunctionEntryList* list)
{
    if (!functions || !list)
        return;
    try {
        functions->AddFunctionList(CGRTParameter::FirstSignalFunction, list, true);
    } catch (...) {
    }
}

// Has no catch, so an exception from the constructor reaches the caller instead of becoming null.
// The data set argument is not used.
CDTMFunctions* CGRTConstructors::createFunctions(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer,
                                                 CDtmProperties* properties, CDtmParameter* const*)
{
    return new CDTMFunctions(xmlMsg, observer, properties, m_dtm ? m_dtm->GetLanguageResources() : nullptr);
}

CDtmPrivateInterfaces* CGRTConstructors::createPrivateInterfaces(CDtm* dtm)
{
    return new CGRTPrivateInterfaces(dtm);
}

// Each call makes a new factory and keeps no pointer to it; the channel collection is not used.
CDtmSpeficConstructors* CreateGRTConstructors(CDtm* dtm, CFdtChannelCollection**)
{
    return new CGRTConstructors(dtm);
}
