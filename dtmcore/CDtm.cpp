/*
 * Implements the DTM object that a frame application drives through COM: life cycle, persistence,
 * functions, parameters, diagnosis, communication and user-interface registration. A frame call
 * typically passes the state machine's gate, has its arguments checked, takes the release guard
 * shared, delegates to a helper object and, on success, moves the state machine on. Environment
 * creates the helpers, so it has to precede calls that need them. Long-running releases and
 * function completion run on counted worker threads that report back through the frame's events.
 * Shutdown takes the guard exclusively, empties the shared pointers and only then destroys the
 * helpers.
 */
#include "dtmcore/CDtm.h"

#include "common/helperclass/CCommunication.h"
#include "common/helperclass/CChildTopology.h"
#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/CDebugLogger.h"
#include "common/helperclass/CThread.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/FunctionDocumentElements.h"
#include "dtmcore/CDtmInformation.h"
#include "dtmcore/CDtmParameter.h"
#include "dtmcore/CDtmPrivateInterfaces.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CDTMFunctions.h"
#include "dtmcore/CDtmSpeficConstructors.h"
#include "dtmcore/CFunctionEntryList.h"
#include "dtmcore/CGUIObserver.h"
#include "dtmcore/CFDTMarshalledChannel.h"
#include "dtmcore/CFDTProcessChannel.h"
#include "dtmcore/CFdtChannel.h"
#include "dtmcore/CFdtChannelCollection.h"
#include "dtmcore/ModuleFileInformation.h"
#include "dtmcore/RefusedCall.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/FreeThreadedMarshaler.h"
#include "platform/win/Synch.h"

#include <memory>
#include <mutex>
#include <utility>

using dtmcore::Refused;

namespace {

// The flavour of the DTM object that Create is making on this thread.
thread_local const T_DTM_FLAVOUR* creatingFlavour = nullptr;

// A record the constructor can copy when the object is made without a
// flavour (never by a library: its map always names one).
const T_DTM_FLAVOUR& FlavourBeingCreated()
{
    static const T_DTM_FLAVOUR none{};
    return creatingFlavour ? *creatingFlavour : none;
}

// Texts of the data set's answers to a written parameter document.
constexpr LONG TextSetParametersFailed = 201;
constexpr LONG TextUnlockFailed = 202;

// The data set's answers to a written parameter document.
constexpr LONG ParametersTaken = 0;
constexpr LONG ParametersRefused = 1;
constexpr LONG ParametersTakenUnlockFailed = 2;

// A thread of the DTM in the apartment its work needs, left again at its end.
class ComApartment {
public:
    // Only a successful CoInitializeEx may be balanced by CoUninitialize. S_FALSE, for a thread
    // already initialised in the same model, is a success and needs the balance too; a refused
    // change of model does not.
    explicit ComApartment(DWORD model) : m_initialised(SUCCEEDED(CoInitializeEx(nullptr, model))) { }
    ~ComApartment()
    {
        if (m_initialised)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_initialised;
};

// Deleting null does nothing, so members that were never created can be passed without a test.
template <class T>
void DeleteQuietly(T* object)
{
    try {
        delete object;
    } catch (...) {
    }
}

}  // namespace

HRESULT CDtm::Create(const T_DTM_FLAVOUR& flavour, IUnknown* outer, REFIID riid, void** ppv)
{
    // Kept and put back afterwards, so that creating one DTM while another is being created on the
    // same thread leaves the outer creation's flavour in place.
    const T_DTM_FLAVOUR* before = creatingFlavour;
    creatingFlavour = &flavour;
    // The constructor takes no arguments, so the thread-local pointer must be set before this call
    // and is what carries the flavour into it.
    const HRESULT hr = CreateObject(outer, riid, ppv);
    creatingFlavour = before;
    return hr;
}

// The steps build on each other: the flavour supplies the factory, the factory the data set, and
// the private interfaces need both. m_language reads m_flavour, which must therefore be declared
// before it. The factory receives the address of m_channels, because the collection itself is
// created only in Environment.
CDtm::CDtm() : m_flavour(FlavourBeingCreated()), m_language(m_flavour.strings)
{
    try {
        if (m_flavour.createConstructors)
            m_constructors = m_flavour.createConstructors(this, &m_channels);
    } catch (...) {
        // A failed factory does not fail the construction. The object exists with null members,
        // and calls such as Environment then answer E_FAIL.
        m_constructors = nullptr;
    }
    CreateParameterObject();
    try {
        if (m_constructors && m_parameter)
            m_private = m_constructors->createPrivateInterfaces(this);
    } catch (...) {
        m_private = nullptr;
    }
}

CDtm::~CDtm()
{
    Pause(m_timing.destructorPause);
    // Workers run on a plain this pointer, so no member may go before the last of them has counted
    // itself down.
    m_threads.WaitForZero();
    // Released without PrepareToRelease: the communication's workers end and
    // everything the release would have destroyed goes now.
    if (!m_shutDown.load()) {
        // The threads are stopped while the objects they report to still exist. This has its own
        // try block so that a failure cannot skip the shutdown below it.
        try {
            if (m_communication)
                m_communication->StopThreads();
            GiveParentBack();
        } catch (...) {
        }
        ShutdownCommunication();
    }
    // The private interfaces were created on this object and go first, while the properties and
    // the data set are still there.
    DeleteQuietly(m_private);
    m_private = nullptr;
    DeleteQuietly(m_information);
    m_information = nullptr;
    // The language resources and the data-set functions hold plain pointers to the properties;
    // both are cleared before the properties are deleted.
    m_language.SetProperties(nullptr);
    m_dataSetFunctions.SetEnvironment(nullptr, nullptr);
    DeleteQuietly(m_properties);
    m_properties = nullptr;
    DeleteQuietly(m_parameter);
    m_parameter = nullptr;
}

HRESULT CDtm::FinalConstruct()
{
    // The free-threaded marshaler lets every apartment of the process use the object's pointers
    // directly. It is aggregated on the controlling unknown, so its identity is that of the whole
    // object.
    return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_marshaler);
}

void CDtm::FinalRelease()
{
    if (m_marshaler) {
        m_marshaler->Release();
        m_marshaler = nullptr;
    }
}

HRESULT CDtm::QueryOtherInterface(REFIID riid, void** ppv)
{
    // The private interfaces are asked before the marshaler and could therefore answer
    // IID_IMarshal themselves. A success that leaves a null pointer counts as not supported.
    if (m_private && SUCCEEDED(m_private->QueryPrivateInterface(riid, ppv)) && *ppv)
        return S_OK;
    if (riid == IID_IMarshal && m_marshaler)
        return m_marshaler->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

void CDtm::CreateParameterObject()
{
    try {
        if (m_constructors)
            m_parameter = m_constructors->createParameter(&m_dataSetFunctions);
    } catch (...) {
        m_parameter = nullptr;
    }
}

// --- IPersistStreamInit --------------------------------------------------------

HRESULT CDtm::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = m_flavour.clsidDtm;
    return S_OK;
}

HRESULT CDtm::IsDirty()
{
    // The object has no control window whose requires-save flag could be
    // set; the data set's own modified flag travels in the parameter document.
    return S_FALSE;
}

HRESULT CDtm::GetSizeMax(ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}

HRESULT CDtm::InitNew()
{
    return PersistStep(DtmOperation::PersistInitNew, [](CDtmParameter* dataSet) { return dataSet->InitNew(); });
}

HRESULT CDtm::Load(IStream* stream)
{
    return PersistStep(DtmOperation::PersistLoad, [stream](CDtmParameter* dataSet) { return dataSet->Load(stream); });
}

template <class Step>
HRESULT CDtm::PersistStep(LONG operation, Step step)
{
    // A refused call answers S_OK without touching the data set, so the frame cannot tell it from
    // a completed one by the result.
    if (!m_stateMachine.IsAllowed(operation))
        return S_OK;
    HRESULT hr = E_FAIL;
    try {
        if (m_parameter)
            hr = step(m_parameter);
    } catch (...) {
        hr = E_FAIL;
    }
    // Only exactly S_OK moves the state machine; another success code goes back to the frame with
    // the state unchanged.
    if (hr == S_OK)
        m_stateMachine.Transition(operation);
    return hr;
}

HRESULT CDtm::Save(IStream* stream, BOOL clearDirty)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::PersistSave))
        return S_OK;
    HRESULT hr = E_FAIL;
    try {
        // BOOL is an integer in which any non-zero value means true, hence the comparison with
        // FALSE instead of a conversion.
        if (m_parameter)
            hr = m_parameter->Save(stream, clearDirty != FALSE);
    } catch (...) {
        hr = E_FAIL;
    }
    if (FAILED(hr))
        return hr;
    // The event follows a successful save only. It is a courtesy to the frame: a missing event
    // interface or a failing handler does not turn the finished save into an error.
    try {
        if (CComPtr<IFrameEvents> events = FrameEvents()) {
            CComBSTR tag = m_properties->GetSystemTag();
            CComBSTR empty(L"");
            events->OnParameterChanged(tag, empty);
        }
    } catch (...) {
    }
    // Reached for every success code of the data set, all of which are answered as S_OK, whereas
    // PersistStep insists on S_OK.
    m_stateMachine.Transition(DtmOperation::PersistSave);
    return S_OK;
}

// --- IDtm: life cycle ------------------------------------------------------------

HRESULT CDtm::Environment(BSTR systemTag, IFrameContainer* container, VARIANT_BOOL* result)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::Environment))
        return Refused(result);
    if (!systemTag || !container || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    try {
        // Held shared until the try block ends, so ShutdownCommunication, which needs it
        // exclusively, cannot take the objects away halfway through.
        auto guard = ShareReleaseGuard();
        if (!m_parameter || !m_constructors)
            return E_FAIL;
        m_schemaFolder.Empty();
        CComBSTR folder;
        // Without the frame's schema folder, or without the data set's own
        // schemas in it, the DTM still works: only documents that need those
        // schemas fail to validate later.
        if (FAILED(container->GetXmlSchemaPath(&folder)))
            GetModuleLogger().LogCategory(CComBSTR(L"Environment"), CComBSTR(systemTag),
                                          CComBSTR(L"the frame's schema folder could not be read"));
        m_schemaFolder = folder;
        if (!m_parameter->InstallSchemaFiles(m_schemaFolder))
            GetModuleLogger().LogFormat(CComBSTR(L"Environment"), CComBSTR(systemTag),
                                        CComBSTR(L"the schema files could not be installed into %s"), m_schemaFolder);
        // The creation order follows the dependencies: the message object needs the schema folder,
        // the language needs the properties, and the function list needs the message object, the
        // observer and the properties.
        m_xmlMsg = new FDTXMLMsg(m_schemaFolder);
        m_properties = new CDtmProperties(container, CComBSTR(systemTag));
        m_language.SetProperties(m_properties);
        CComBSTR version;
        CComBSTR date;
        GetModuleVersionAndDate(&version, &date);
        m_information = m_constructors->createInformation(version, date);
        m_observer = new CGUIObserver(CComPtr<IUnknown>(container));
        // The observer and the data set are passed by the address of the member, so the function
        // list follows a later change of the pointer, such as the null that the shutdown leaves.
        m_functions = m_constructors->createFunctions(m_xmlMsg, &m_observer, m_properties, &m_parameter);
        m_parameter->SetEnvironment(m_xmlMsg, m_properties);
        m_dataSetFunctions.SetEnvironment(m_xmlMsg, m_properties);
        m_channels = new CFdtChannelCollection;
        // The DTM's own reference, given back by Release in ShutdownCommunication.
        m_channels->AddRef();
        // Needs the collection created just above, because AddToCollection refuses every channel
        // while m_channels is null.
        CreateCommunicationAndChannels();
        m_constructors->registerFunctions(m_functions);
        UpdateSignalFunctions(false);
    } catch (...) {
        // Whatever was created before the failure stays in its member and is destroyed by the
        // shutdown or the destructor. The state machine does not move.
        return E_FAIL;
    }
    *result = VARIANT_TRUE;
    m_stateMachine.Transition(DtmOperation::Environment);
    return S_OK;
}

void CDtm::CreateCommunicationAndChannels()
{
    try {
        // Environment calls this first and InitNew again once the device type is chosen. The
        // communication object and the child topology are kept across calls; only the channels are
        // built anew.
        if (!m_communication) {
            m_communication = m_constructors->createCommunication(m_xmlMsg, m_properties, this, &m_stateMachine);
            // Without a communication object no channels are built either, and the caller is not
            // told: Environment still succeeds.
            if (!m_communication)
                return;
            m_childTopology =
                m_constructors->createChildTopology(m_xmlMsg, m_functions, m_properties, &m_dataSetFunctions);
        }
        CreateChannels();
        CreateProcessChannels();
        std::vector<CComBSTR> names;
        if (m_parameter->BuildMarshalledChannels(&names))
            CreateMarshalledChannels();
    } catch (...) {
    }
}

void CDtm::CreateChannels()
{
    try {
        for (ULONG number = 0; number < m_parameter->GetChannelCount(); ++number) {
            CComPtr<CFdtChannel> channel(new CFdtChannel);
            CFDTChannelParameter* parameter = nullptr;
            // A channel whose parameters cannot be had is passed over and the loop goes on with
            // the next number.
            if (!AddChannelToCollection(channel, number) || !m_parameter->GetChannelParameter(number, &parameter) ||
                !parameter)
                continue;
            CChannelCommunication* communication =
                m_constructors->createChannelCommunication(number, m_xmlMsg, m_schemaFolder, m_properties);
            // Unlike a missing parameter, a missing communication ends the loop, so no later
            // channel is tried.
            if (!communication)
                return;
            channel->SetContext(communication, parameter, m_properties, m_xmlMsg, m_information, &m_stateMachine,
                                m_childTopology, &m_language, m_parameter);
        }
    } catch (...) {
    }
}

bool CDtm::AddChannelToCollection(IFdtChannel* channel, ULONG number)
{
    CFDTChannelParameter* parameter = nullptr;
    return m_parameter->GetChannelParameter(number, &parameter) && AddToCollection(channel, parameter);
}

template <class Parameter>
bool CDtm::AddToCollection(IFdtChannel* channel, Parameter* parameter)
{
    if (!channel || !parameter || !m_channels)
        return false;
    CComBSTR id;
    parameter->GetChannelName(std::addressof(id));
    // Removing first makes the call a replacement: when the channels are rebuilt, the new object
    // takes the place of the old one under the same id and the id stays unique in the collection.
    m_channels->Remove(id);
    return m_channels->Add(channel, id);
}

void CDtm::CreateProcessChannels()
{
    try {
        // Process channels need no communication object of their own; they get their parameter
        // data, the properties, the state machine, the message object and the language.
        for (ULONG index = 0; index < m_parameter->GetProcessChannelCount(); ++index) {
            CComPtr<CFDTProcessChannel> channel(new CFDTProcessChannel);
            CFDTProcessChannelParameter* parameter = nullptr;
            if (AddProcessChannel(channel, index) && m_parameter->GetProcessChannelParameter(index, &parameter) &&
                parameter)
                channel->Initialize(parameter, m_properties, &m_stateMachine, m_xmlMsg, &m_language);
        }
    } catch (...) {
    }
}

bool CDtm::AddProcessChannel(IFdtChannel* channel, ULONG index)
{
    CFDTProcessChannelParameter* parameter = nullptr;
    return m_parameter->GetProcessChannelParameter(index, &parameter) && AddToCollection(channel, parameter);
}

void CDtm::CreateMarshalledChannels()
{
    // GetParameters rebuilds these channels on every described request, possibly on another thread
    // than the one setting up the DTM. The lock keeps two rebuilds from mixing their remove and
    // add steps.
    CCriticalSectionLock lock(&m_marshalledChannelLock);
    try {
        for (ULONG index = 0; index < m_parameter->GetMarshalledChannelCount(); ++index) {
            CComPtr<CFDTMarshalledChannel> channel(new CFDTMarshalledChannel);
            CFDTMarshalledChannelParameter* parameter = nullptr;
            if (m_parameter->GetMarshalledChannelParameter(index, &parameter) && parameter &&
                AddMarshalledChannel(channel, index))
                channel->Initialize(parameter, m_properties, &m_stateMachine, m_xmlMsg, &m_language);
        }
    } catch (...) {
    }
}

bool CDtm::AddMarshalledChannel(IFdtChannel* channel, ULONG index)
{
    CFDTMarshalledChannelParameter* parameter = nullptr;
    return m_parameter->GetMarshalledChannelParameter(index, &parameter) && AddToCollection(channel, parameter);
}

HRESULT CDtm::InitNew(BSTR deviceType, VARIANT_BOOL* result)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::InitNew))
        return Refused(result);
    // The message object is created in Environment, so calling this before it ends in E_FAIL
    // below.
    if (!deviceType || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    try {
        auto guard = ShareReleaseGuard();
        if (!m_parameter || !m_xmlMsg)
            return E_FAIL;
        DTMDeviceTypeElement read;
        DTMDeviceTypeElement chosen = read;
        // A readable document decides the device type. Otherwise the flavour's default is used,
        // where 0 is a valid type and a negative number means that there is none; the frame then
        // gets S_OK with a false result.
        if (m_xmlMsg->ReadInitDeviceType(CComBSTR(deviceType), read)) {
            chosen = read;
        } else {
            if (m_flavour.defaultSubDeviceType < 0)
                return S_OK;
            chosen = DTMDeviceTypeElement(m_flavour.defaultSubDeviceType);
        }
        // A device type the data set refuses is not an error of the call: S_OK, a false result and
        // an unchanged state.
        if (!m_parameter->InitNewDeviceType(chosen))
            return S_OK;
        *result = VARIANT_TRUE;
        // The channel counts and parameters are read again from the data set, which now has its
        // device type. The result is already true at this point, so the catch block has to take it
        // back.
        CreateCommunicationAndChannels();
        UpdateSignalFunctions(false);
    } catch (...) {
        *result = VARIANT_FALSE;
        return E_FAIL;
    }
    m_stateMachine.Transition(DtmOperation::InitNew);
    return S_OK;
}

HRESULT CDtm::Config(BSTR userInformation, VARIANT_BOOL* result)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::Config))
        return Refused(result);
    if (!userInformation || !result)
        return E_INVALIDARG;
    try {
        *result = m_dataSetFunctions.SetUserInformation(CComBSTR(userInformation)) ? VARIANT_TRUE : VARIANT_FALSE;
    } catch (...) {
        *result = VARIANT_FALSE;
        return E_FAIL;
    }
    // An unreadable document is answered with S_OK and a false result, and the state machine stays
    // where it was, so the frame can configure again.
    if (*result)
        m_stateMachine.Transition(DtmOperation::Config);
    return S_OK;
}

HRESULT CDtm::SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::SetCommunication))
        return Refused(result);
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    try {
        auto guard = ShareReleaseGuard();
        if (!m_communication)
            return S_OK;
        bool viaParent = false;
        // The communication object decides whether the connection runs through a parent's channel.
        // Only then is the frame's pointer needed, so a null pointer is an error in that case and
        // accepted otherwise.
        if (!m_communication->UsesParentChannel(&viaParent))
            return S_OK;
        if (viaParent && !communication)
            return E_INVALIDARG;
        // The communication object has to agree first; a refusal leaves the stored parent pointer,
        // the function states and the state machine unchanged.
        if (!m_communication->SetCommunication())
            return S_OK;
        if (viaParent)
            m_properties->SetCommunication(communication);
        m_communicationViaParent = viaParent;
        SetCommunicationState(true);
    } catch (...) {
        return E_FAIL;
    }
    *result = VARIANT_TRUE;
    m_stateMachine.Transition(DtmOperation::SetCommunication);
    return S_OK;
}

HRESULT CDtm::ReleaseCommunication(VARIANT_BOOL* result)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::ReleaseCommunication))
        return Refused(result);
    if (!result)
        return E_INVALIDARG;
    try {
        auto guard = ShareReleaseGuard();
        // Only withdraws the functions that need a connection and tells the frame. The threads and
        // the connection itself are ended by PrepareToReleaseCommunicationThread.
        SetCommunicationState(false);
    } catch (...) {
        *result = VARIANT_FALSE;
        return E_FAIL;
    }
    *result = VARIANT_TRUE;
    m_stateMachine.Transition(DtmOperation::ReleaseCommunication);
    return S_OK;
}

HRESULT CDtm::PrepareToDelete(VARIANT_BOOL* result)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::PrepareToDelete))
        return Refused(result);
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    try {
        auto guard = ShareReleaseGuard();
        // Without a communication object no connection can be active.
        const bool idle = !m_communication || m_communication->IsIdle();
        *result = !IsAnyUserInterfaceOpen() && idle ? VARIANT_TRUE : VARIANT_FALSE;
    } catch (...) {
        *result = VARIANT_FALSE;
        return E_INVALIDARG;
    }
    // An open user interface or an active connection gives S_OK with a false result and no
    // transition, so the frame can ask again later.
    if (*result)
        m_stateMachine.Transition(DtmOperation::PrepareToDelete);
    return S_OK;
}

HRESULT CDtm::SetLanguage(LONG languageId, VARIANT_BOOL* result)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::SetLanguage))
        return Refused(result);
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    try {
        auto guard = ShareReleaseGuard();
        if (!m_parameter)
            return S_OK;
        VARIANT_BOOL set = VARIANT_FALSE;
        m_parameter->SetLanguage(languageId, &set);
        if (set) {
            // The order matters: the signal functions are registered afresh before the open user
            // interfaces and then the frame are told, so whoever asks in response gets the updated
            // list.
            UpdateSignalFunctions(false);
            if (m_observer)
                m_observer->NotifyAll();
            // The result is the frame's answer to the event. If the frame offers no events or does
            // not return S_OK, it is false although the data set has taken the language.
            ReportFunctionsChanged(result);
        }
    } catch (...) {
        *result = VARIANT_FALSE;
        return E_FAIL;
    }
    if (*result)
        m_stateMachine.Transition(DtmOperation::SetLanguage);
    return S_OK;
}

HRESULT CDtm::GetFunctions(BSTR operationPhase, BSTR* functions)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::GetFunctions))
        return Refused(functions);
    if (!functions)
        return E_INVALIDARG;
    *functions = nullptr;
    HRESULT hr = S_FALSE;
    try {
        auto guard = ShareReleaseGuard();
        if (!m_functions)
            return S_FALSE;
        // Copies the phase, so a null argument becomes an empty string object that the function
        // list can take by address.
        CComBSTR phase(operationPhase);
        const CComBSTR frameControl(m_flavour.frameControlProgId ? m_flavour.frameControlProgId : L"");
        // A flavour without a frame control has an empty ProgID here and goes straight to the
        // plain list.
        if (frameControl.Length() && m_functions->IsAnyFunctionOpen(frameControl)) {
            // While a frame control is open, none of its functions is offered.
            CDTMFunctions open(m_xmlMsg, &m_observer, m_properties, &m_language);
            // The marking is done on a local copy. The DTM's own list is unchanged and offers the
            // functions again as soon as the control is closed.
            open.CopyFunctions(*m_functions, frameControl, FunctionNeverAvailable);
            hr = open.GetFunctions(&phase, functions);
        } else {
            hr = m_functions->GetFunctions(&phase, functions);
        }
    } catch (...) {
        return E_FAIL;
    }
    if (hr == S_OK)
        m_stateMachine.Transition(DtmOperation::GetFunctions);
    return hr;
}

HRESULT CDtm::PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::PrivateDialogEnabled))
        return Refused(result);
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_TRUE;
    // Any non-zero input is stored as VARIANT_TRUE. InvokeFunctionRequest depends on the setting
    // in flavours that gate function calls by it.
    m_privateDialogsEnabled = enabled ? VARIANT_TRUE : VARIANT_FALSE;
    try {
        // A data set that fails here does not change the answer; the DTM's own flag is already
        // set.
        if (m_parameter)
            m_parameter->SetPrivateDialogEnabled(enabled ? 1 : 0);
    } catch (...) {
    }
    m_stateMachine.Transition(DtmOperation::PrivateDialogEnabled);
    return S_OK;
}

void CDtm::SetCommunicationState(bool available)
{
    try {
        // Set before the report, because a frame that reads the function list in response must
        // find the new availability.
        if (m_functions)
            m_functions->SetCommunicationAvailable(available);
        VARIANT_BOOL reported = VARIANT_FALSE;
        ReportFunctionsChanged(&reported);
    } catch (...) {
    }
}

// Always returns S_OK; whether the frame took the event is told only through result, which may be
// null for callers that do not care.
HRESULT CDtm::ReportFunctionsChanged(VARIANT_BOOL* result)
{
    VARIANT_BOOL answer = VARIANT_FALSE;
    try {
        if (CComPtr<IFrameEvents> events = FrameEvents()) {
            CComBSTR tag = m_properties->GetSystemTag();
            answer = events->OnFunctionChanged(tag) == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
        }
    } catch (...) {
        answer = VARIANT_FALSE;
    }
    if (result)
        *result = answer;
    return S_OK;
}

// Reads the signal functions from the data set into a temporary list and registers them. Callers
// that have their own report to make, or none yet, pass false; nothing happens until Environment
// has created the function list.
void CDtm::UpdateSignalFunctions(bool report)
{
    if (!m_functions || !m_parameter || !m_constructors)
        return;
    CFunctionEntryList signals;
    if (!m_parameter->AddSignalFunctions(&signals))
        return;
    m_constructors->RegisterSignalFunctions(m_functions, &signals);
    if (report)
        ReportFunctionsChanged(nullptr);
}

bool CDtm::IsAnyUserInterfaceOpen()
{
    auto guard = ShareReleaseGuard();
    return m_observer && m_observer->IsAnyGUIOpen();
}

// --- IDtm: release and asynchronous completion ---------------------------------

HRESULT CDtm::PrepareToRelease(VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    if (m_flavour.releasedBeforeGate) {
        // The flag goes first: a call the gate refuses still counts, so no
        // later call can release a DTM the frame gave up on.
        if (m_released.exchange(true))
            return S_OK;
        if (!m_stateMachine.IsAllowed(DtmOperation::PrepareToRelease))
            return S_OK;
    } else {
        if (!m_stateMachine.IsAllowed(DtmOperation::PrepareToRelease))
            return S_OK;
        // In this order a call refused by the gate leaves the flag clear, so the frame can try
        // again once the state allows it.
        if (m_released.exchange(true))
            return S_OK;
    }
    try {
        {
            // The guard is left again before the worker starts, because the worker needs it
            // exclusively in ShutdownCommunication.
            auto guard = ShareReleaseGuard();
            if (m_observer)
                m_observer->CloseAll();
        }
        // The parent the flavour borrowed from the frame goes back before
        // the frame hears that this DTM is about to end.
        GiveParentBack();
        // The worker owns a reference until its last step, so the frame's
        // final release cannot pull the object away under it.
        AddRef();
        if (StartWorker(&CDtm::PrepareToReleaseThread)) {
            *result = VARIANT_TRUE;
            m_stateMachine.Transition(DtmOperation::PrepareToRelease);
        } else {
            // No worker was started, so the reference taken for it is given back here and the
            // frame gets a false result.
            Release();
        }
    } catch (...) {
    }
    // Releases the worker from its wait. It stands after the try block so that it is set even when
    // a step failed, since a started worker waits for it without a time limit.
    m_releaseDone.Set();
    return S_OK;
}

// Runs the release in the order the frame relies on: user interfaces closed, helpers destroyed,
// progress ended, then the final event. The inner block makes the frame pointers and the apartment
// go before the last two steps.
void CDtm::PrepareToReleaseThread()
{
    {
        ComApartment apartment(COINIT_APARTMENTTHREADED);
        try {
            CComPtr<IFrameEvents> events = FrameEvents();
            CThread progress;
            // Progress is shown only if there are frame events to receive it; the flag records
            // whether there is a thread to stop later.
            const bool progressRuns = events && StartWorker(&CDtm::ProgressThread, &progress);
            // The answer is not used: once the budget is spent, the release goes on even with a
            // user interface still open.
            WaitForGUIsClosed(static_cast<LONG>(m_timing.guiCloseBudget));
            ShutdownCommunication();
            // Waits until PrepareToRelease has set its result and moved the state machine, so the
            // frame is not told of the end before the call has settled.
            m_releaseDone.Wait(INFINITE);
            if (progressRuns) {
                // The progress thread is stopped and joined first, so no progress event can follow
                // OnPreparedToRelease.
                m_progressStop.Set();
                progress.Wait();
            }
            progress.Close();
            Pause(m_timing.beforePreparedToRelease);
            if (events) {
                CComBSTR tag = m_properties->GetSystemTag();
                // The container is dropped only when the frame accepts the event with S_OK.
                if (events->OnPreparedToRelease(tag) == S_OK)
                    m_properties->RevokeContainer();
            }
        } catch (...) {
        }
    }
    // Must come before Release. If this is the last reference, Release runs the destructor on this
    // very thread, which would otherwise wait for ever for its own count.
    m_threads.Decrement();
    // Last touch: this may be the final reference.
    Release();
}

// Polls until no user interface is open or the budget is used up. The test precedes the
// subtraction, so the wait can run past the budget: with 250 ms and a poll of 100 ms the budget
// goes 150, 50, -50 and the fourth pause ends it, after 400 ms. The poll interval must be above
// zero for the budget to shrink.
bool CDtm::WaitForGUIsClosed(LONG milliseconds)
{
    LONG budget = milliseconds;
    do {
        Pause(m_timing.guiClosePoll);
        if (budget < 0)
            break;
        budget -= static_cast<LONG>(m_timing.guiClosePoll);
    } while (IsAnyUserInterfaceOpen());
    Pause(m_timing.afterGuiClose);
    return !IsAnyUserInterfaceOpen();
}

void CDtm::GiveParentBack()
{
    // Called from PrepareToRelease and again from the destructor; the exchange makes sure that the
    // parent is given back once only.
    if (m_private && !m_parentGivenBack.exchange(true))
        m_private->ReleaseParentDtm();
}

void CDtm::ShutdownCommunication()
{
    // The locals take over ownership, so the members can be null for everyone else before the slow
    // destruction begins.
    CCommunication* communication = nullptr;
    CFdtChannelCollection* channels = nullptr;
    CGUIObserver* observer = nullptr;
    CDTMFunctions* functions = nullptr;
    CDtmSpeficConstructors* constructors = nullptr;
    CChildTopology* childTopology = nullptr;
    FDTXMLMsg* xmlMsg = nullptr;
    {
        // Every entry point that uses these objects holds the guard shared:
        // once it is ours, none of them is inside, and each one after us
        // finds null. The objects are destroyed after the guard is left, so
        // a communication worker that reports while it is stopped cannot
        // wait on the guard that its own destruction holds.
        std::unique_lock<std::shared_mutex> guard(m_releaseGuard);
        communication = std::exchange(m_communication, nullptr);
        channels = std::exchange(m_channels, nullptr);
        observer = std::exchange(m_observer, nullptr);
        // Taken after the guard, the same order as in GetParameters and InvokeFunctionRequest. The
        // opposite order in one place could make two threads block each other.
        CCriticalSectionLock lock(&m_objectLock);
        functions = std::exchange(m_functions, nullptr);
        constructors = std::exchange(m_constructors, nullptr);
        childTopology = std::exchange(m_childTopology, nullptr);
        xmlMsg = std::exchange(m_xmlMsg, nullptr);
        // Tells the destructor that this has been done. The data set, the properties, the
        // information and the private interfaces are left for the destructor.
        m_shutDown = true;
    }
    // The factory goes first: it unhooks the data set, which stays, from
    // the communication, so that no data-set call reaches it once deleted.
    DeleteQuietly(constructors);
    DeleteQuietly(communication);
    if (channels) {
        try {
            // Released and not deleted, as GetChannels hands out references and a client may still
            // hold one.
            channels->Release();
        } catch (...) {
        }
    }
    DeleteQuietly(observer);
    DeleteQuietly(functions);
    DeleteQuietly(childTopology);
    // The message object goes last because the communication, the function list and the child
    // topology were created with a pointer to it.
    DeleteQuietly(xmlMsg);
}

HRESULT CDtm::PrepareToReleaseCommunication(VARIANT_BOOL* result)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::PrepareToReleaseCommunication))
        return Refused(result);
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    try {
        auto guard = ShareReleaseGuard();
        // Cyclic reading is stopped first, so it does not start new traffic while the
        // communication prepares its end.
        if (m_private)
            m_private->StopCyclicRead(true);
        // Both must succeed: the communication must be ready to end and the worker must run.
        // Otherwise the result stays false and so does the state.
        if (m_communication && m_communication->PrepareToReleaseCommunication() &&
            StartWorker(&CDtm::PrepareToReleaseCommunicationThread)) {
            *result = VARIANT_TRUE;
            m_stateMachine.Transition(DtmOperation::PrepareToReleaseCommunication);
        }
    } catch (...) {
    }
    // Set on success and failure alike, because the worker waits for it before touching the
    // communication.
    m_releaseCommunicationDone.Set();
    return S_OK;
}

void CDtm::PrepareToReleaseCommunicationThread()
{
    {
        ComApartment apartment(COINIT_MULTITHREADED);
        try {
            CComPtr<IFrameEvents> events = FrameEvents();
            CThread progress;
            const bool progressRuns = events && StartWorker(&CDtm::ProgressThread, &progress);
            m_releaseCommunicationDone.Wait(INFINITE);
            {
                // Shared access keeps the communication object alive through all three steps. The
                // threads stop first, then the connection is released, and the wait covers the
                // part of the release that is still running.
                auto guard = ShareReleaseGuard();
                if (m_communication) {
                    m_communication->StopThreads();
                    m_communication->ReleaseCommunication();
                    m_communication->WaitReleaseDone();
                }
            }
            // A DTM left online is offline now: its ReleaseCommunication is admitted.
            m_stateMachine.Transition(IStateTransition::ConnectionLost);
            Pause(m_timing.beforePreparedToReleaseCommunication);
            // Joined before the frame hears of the finished release, so no progress event can
            // arrive after it.
            if (progressRuns) {
                m_progressStop.Set();
                progress.Wait();
            }
            progress.Close();
            if (events) {
                CComBSTR tag = m_properties->GetSystemTag();
                events->OnPreparedToReleaseCommunication(tag);
            }
            // The parent's pointer is kept until the connection has ended and the frame has been
            // told.
            m_properties->RevokeCommunication();
            if (m_private)
                m_private->OnCommunicationReleased();
        } catch (...) {
        }
    }
    // There is no Release here, as this worker was started without a reference of its own; the
    // destructor's wait for the count keeps the object in place until this line.
    m_threads.Decrement();
}

void CDtm::ProgressThread()
{
    {
        ComApartment apartment(COINIT_MULTITHREADED);
        try {
            CComPtr<IFrameEvents> events = FrameEvents();
            CComBSTR tag = m_properties->GetSystemTag();
            CComBSTR title(ProgressTitle);
            SHORT percent = 0;
            // The wait is also the clock: a timeout gives the next beat, and the stop event ends
            // the loop at once instead of after a full beat.
            while (!m_progressStop.Wait(m_timing.progressBeat)) {
                if (events)
                    events->OnProgress(tag, title, percent, VARIANT_TRUE);
                // Counts 0, 2, 4 up to 98; the next step gives 100, which is above 99 and starts
                // again at 0. The figure shows activity, not a measured share of the work.
                percent = static_cast<SHORT>(percent + 2);
                if (percent > 99)
                    percent = 0;
            }
            // Closes the display with 100 and a false last argument, whatever figure the loop had
            // reached.
            if (events)
                events->OnProgress(tag, title, 100, 0);
        } catch (...) {
        }
    }
    m_threads.Decrement();
}

HRESULT CDtm::InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::InvokeFunctionRequest))
        return Refused(result);
    if (!invokeId || !functionCall || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    HRESULT hr = S_OK;
    // In a flavour with this gate, disabled private dialogs make the call answer S_OK with a false
    // result, and no function is started.
    if (!(m_flavour.privateDialogGatesInvoke && !ArePrivateDialogsEnabled())) {
        try {
            auto guard = ShareReleaseGuard();
            VARIANT_BOOL functionResult = VARIANT_FALSE;
            // The function list takes the addresses of the strings, so local handles are passed.
            // The strings still belong to the caller.
            BSTR id = invokeId;
            BSTR call = functionCall;
            if (!m_functions || FAILED(m_functions->InvokeFunction(&id, &call, &functionResult))) {
                hr = E_FAIL;
            } else {
                // Stored before the worker starts, which reads it for the finished event.
                m_invokeResult = functionResult;
                *result = VARIANT_TRUE;
                {
                    // The id is a string shared with the worker thread; the same lock is used
                    // there for reading, so a half-written value cannot be seen.
                    CCriticalSectionLock lock(&m_objectLock);
                    m_invokeId = invokeId;
                }
                StartWorker(&CDtm::InvokeFunctionThread);
                m_stateMachine.Transition(DtmOperation::InvokeFunctionRequest);
            }
        } catch (...) {
            *result = VARIANT_FALSE;
            hr = E_FAIL;
        }
    }
    // Lets the worker proceed. It stands after the try block, so the event is set whether the
    // function started or failed.
    m_invokeDone.Set();
    return hr;
}

void CDtm::InvokeFunctionThread()
{
    {
        ComApartment apartment(COINIT_MULTITHREADED);
        try {
            CComPtr<IFrameEvents> events = FrameEvents();
            m_invokeDone.Wait(INFINITE);
            // The event is set shortly before the request returns, so this pause gives the frame
            // time to receive the answer before the finished event. With a pause of 0 the two may
            // arrive in either order.
            Pause(m_timing.beforeInvokedFunctionFinished);
            // The id is copied under the lock and the frame is called without it, so a handler
            // that calls back into the DTM does not meet a held lock.
            CComBSTR invokeId;
            {
                CCriticalSectionLock lock(&m_objectLock);
                invokeId = m_invokeId;
            }
            if (events)
                events->OnInvokedFunctionFinished(invokeId, m_invokeResult.load());
        } catch (...) {
        }
    }
    m_threads.Decrement();
}

bool CDtm::StartWorker(void (CDtm::*work)())
{
    return StartWorker(work, nullptr);
}

bool CDtm::StartWorker(void (CDtm::*work)(), CThread* keep)
{
    // Counted before the thread exists, so the destructor cannot see zero while a worker is
    // starting; a failed start takes the count back. In return every work method has to end with
    // the decrement.
    m_threads.Increment();
    CThread own;
    // With keep, the caller receives the thread and has to wait for it and close it. Without it
    // only the handle is closed below, and the thread runs on by itself.
    CThread& thread = keep ? *keep : own;
    Corvel::Delegate0<CDtm, void> delegate(this, work);
    if (!thread.Start(delegate)) {
        m_threads.Decrement();
        return false;
    }
    if (!keep)
        thread.Close();
    return true;
}

CComPtr<IFrameEvents> CDtm::FrameEvents()
{
    return FrameEventsOf(m_properties);
}

void CDtm::Pause(DWORD milliseconds)
{
    // Zero must skip the call, because Sleep(0) would still give up the thread's time slice.
    if (milliseconds)
        Sleep(milliseconds);
}

// --- Information, channels, parameters, documentation, diagnosis ---------------

HRESULT CDtm::GetInformation(BSTR* information)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::GetInformation))
        return Refused(information);
    if (!information)
        return E_INVALIDARG;
    *information = nullptr;
    try {
        auto guard = ShareReleaseGuard();
        if (!m_information || !m_xmlMsg)
            return E_FAIL;
        T_VERSION_INFO version;
        m_information->GetVersionInformation(&version);
        XmlDeviceTypeList types;
        T_DEVICE_TYPE_INFO type;
        // The argument 1 asks for the first device type and 0 for the next one, until the call
        // answers false. No device type at all leaves an empty list.
        for (BYTE first = 1; m_information->GetDeviceTypeInfo(first, &type); first = 0) {
            types.entries.push_back(type);
            // Cleared so that a field the next answer does not fill cannot keep the previous
            // type's content.
            type = T_DEVICE_TYPE_INFO();
        }
        CComBSTR document;
        if (!m_xmlMsg->CreateDtmInformation(version, types, 1, document))
            return E_FAIL;
        CComBSTR icon;
        // The icon is optional: without a data set or a path the document is delivered as it is.
        if (m_parameter && m_parameter->GetDeviceIconPath(std::addressof(icon)))
            m_xmlMsg->AddInformationDeviceIcon(icon, document);
        *information = document.Detach();
    } catch (...) {
        return E_FAIL;
    }
    m_stateMachine.Transition(DtmOperation::GetInformation);
    return S_OK;
}

HRESULT CDtm::GetDeviceIdentificationInformation(BSTR request, BSTR, BSTR* identification)
{
    // Shares the gate and the transition of GetInformation. The second argument is not read.
    if (!m_stateMachine.IsAllowed(DtmOperation::GetInformation))
        return Refused(identification);
    if (!request || !identification)
        return E_INVALIDARG;
    *identification = nullptr;
    try {
        // No release guard is taken, because only the data set is used and ShutdownCommunication
        // leaves that in place.
        CComBSTR document;
        if (!m_parameter || !m_parameter->GetDeviceIdentification(CComBSTR(request), std::addressof(document)))
            return E_FAIL;
        *identification = document.Detach();
    } catch (...) {
        return E_FAIL;
    }
    m_stateMachine.Transition(DtmOperation::GetInformation);
    return S_OK;
}

HRESULT CDtm::GetChannels(IFdtChannelCollection** channels)
{
    if (!channels)
        return E_INVALIDARG;
    *channels = nullptr;
    // A refused call answers S_OK with a null collection, so callers must test the pointer and not
    // only the result.
    if (!m_stateMachine.IsAllowed(DtmOperation::GetChannels))
        return S_OK;
    auto guard = ShareReleaseGuard();
    if (!m_channels)
        return E_FAIL;
    // QueryInterface adds a reference that the caller has to release, which is why the collection
    // can outlive the DTM's own reference.
    const HRESULT hr = m_channels->QueryInterface(IID_IFdtChannelCollection, reinterpret_cast<void**>(channels));
    if (hr == S_OK)
        m_stateMachine.Transition(DtmOperation::GetChannels);
    return hr;
}

HRESULT CDtm::GetParameters(BSTR parameterPath, BSTR* parameters)
{
    // The guard comes before the lock, in the order that ShutdownCommunication uses. The lock
    // makes concurrent requests run one after the other.
    auto guard = ShareReleaseGuard();
    CCriticalSectionLock lock(&m_objectLock);
    if (!m_stateMachine.IsAllowed(DtmOperation::Parameter))
        return E_FAIL;
    if (!parameterPath || !parameters)
        return E_INVALIDARG;
    *parameters = nullptr;
    HRESULT hr = E_FAIL;
    try {
        if (!m_parameter || !m_xmlMsg)
            return E_FAIL;
        // The children's data is fetched before the document is built and they are notified after
        // it, also when no document could be made.
        if (m_childTopology)
            m_childTopology->ForEachChildFetch();
        T_DEVICE_TYPE_INFO type;
        const bool described = m_parameter->GetDeviceTypeInfo(&type);
        if (described) {
            CComBSTR name;
            m_parameter->GetName(std::addressof(name));
            LONG modified = 0;
            LONG state = 0;
            m_parameter->GetState(&modified, &state);
            CComBSTR document;
            // Two stages fill one document: the message object creates it with name, type and
            // state, then the data set adds its parameters. If either fails, nothing is handed out
            // and the result stays E_FAIL.
            if (m_xmlMsg->CreateDtmParameter(name, type, modified, state, document) &&
                m_parameter->GetParameters(std::addressof(document))) {
                *parameters = document.Detach();
                hr = S_OK;
            }
            // One marshalled channel per id, whatever became of the document.
            CreateMarshalledChannels();
        }
        if (m_childTopology)
            m_childTopology->ForEachChildNotify();
    } catch (...) {
        return E_FAIL;
    }
    if (hr == S_OK)
        m_stateMachine.Transition(DtmOperation::Parameter);
    return hr;
}

HRESULT CDtm::SetParameters(BSTR parameterPath, BSTR parameters, VARIANT_BOOL* result)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::Parameter))
        return Refused(result);
    // The path must be given but is not read any further; the document always goes to the data set
    // as a whole.
    if (!parameterPath || !parameters || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    try {
        if (!m_parameter)
            return E_FAIL;
        switch (m_parameter->SetParameters(CComBSTR(parameters))) {
        case ParametersTaken: *result = VARIANT_TRUE; break;
        // A refusal is reported to the user and returned as S_OK with a false result, without a
        // transition.
        case ParametersRefused: m_language.sendOnErrorMessage(TextSetParametersFailed); break;
        // The parameters are in the data set, so the call counts as successful; only the user
        // learns that the lock is still held.
        case ParametersTakenUnlockFailed:
            *result = VARIANT_TRUE;
            m_language.sendOnErrorMessage(TextUnlockFailed);
            break;
        // An answer outside the three known codes counts as taken.
        default: *result = VARIANT_TRUE; break;
        }
    } catch (...) {
        *result = VARIANT_FALSE;
        return E_FAIL;
    }
    if (*result)
        m_stateMachine.Transition(DtmOperation::Parameter);
    return S_OK;
}

HRESULT CDtm::GetDocumentation(BSTR functionCall, BSTR* documentation)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::GetDocumentation))
        return Refused(documentation);
    if (!functionCall || !documentation)
        return E_INVALIDARG;
    *documentation = nullptr;
    try {
        auto guard = ShareReleaseGuard();
        if (!m_information || !m_xmlMsg || !m_parameter)
            return E_FAIL;
        T_VERSION_INFO version;
        m_information->GetVersionInformation(&version);
        FDTFunctionCall call;
        // The function id in the call document selects what the data set documents, so an
        // unreadable document ends the call before anything is produced.
        if (!m_xmlMsg->ReadFunctionCall(CComBSTR(functionCall), call))
            return E_FAIL;
        if (!m_parameter->GetDocumentation(call.GetFunctionId(), version, documentation))
            return E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
    m_stateMachine.Transition(DtmOperation::GetDocumentation);
    return S_OK;
}

HRESULT CDtm::Verify(VARIANT_BOOL* result)
{
    // The check is limited to whether the data set has module information; the parameter values
    // themselves are not examined.
    return DataSetDiagnosis(result, [result](CDtmParameter* dataSet) {
        *result = dataSet->HasModuleInformation() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT CDtm::InitCompare(BSTR systemTag, VARIANT_BOOL* result)
{
    return DataSetDiagnosis(result, [systemTag, result](CDtmParameter* dataSet) {
        return dataSet->InitCompare(CComBSTR(systemTag), result);
    });
}

HRESULT CDtm::Compare(VARIANT_BOOL* result)
{
    return DataSetDiagnosis(result, [result](CDtmParameter* dataSet) { return dataSet->Compare(result); });
}

HRESULT CDtm::ReleaseCompare(VARIANT_BOOL* result)
{
    return DataSetDiagnosis(result, [result](CDtmParameter* dataSet) { return dataSet->ReleaseCompare(result); });
}

// The common frame of the offline checks: null test, gate, call and transition. The false preset
// is what the frame sees if the call leaves the result alone. A call that finds a difference can
// still return S_OK, and the state then moves as usual.
template <class Call>
HRESULT CDtm::DataSetDiagnosis(VARIANT_BOOL* result, Call call)
{
    if (!result)
        return E_FAIL;
    if (!m_stateMachine.IsAllowed(DtmOperation::Diagnosis))
        return Refused(result);
    *result = VARIANT_FALSE;
    try {
        const HRESULT hr = m_parameter ? call(m_parameter) : E_FAIL;
        if (hr == S_OK)
            m_stateMachine.Transition(DtmOperation::Diagnosis);
        return hr;
    } catch (...) {
        *result = VARIANT_FALSE;
        return E_FAIL;
    }
}

// The online counterpart of the overload above: it returns a document instead of a yes or no and
// passes the gate for online diagnosis.
HRESULT CDtm::Compare(BSTR* result)
{
    if (!result)
        return E_FAIL;
    if (!m_stateMachine.IsAllowed(DtmOperation::OnlineDiagnosis))
        return Refused(result);
    *result = nullptr;
    try {
        CComBSTR document;
        if (!m_parameter || !m_parameter->GetOnlineCompareDocument(std::addressof(document)))
            return E_FAIL;
        *result = document.Detach();
    } catch (...) {
        return E_FAIL;
    }
    m_stateMachine.Transition(DtmOperation::OnlineDiagnosis);
    return S_OK;
}

HRESULT CDtm::GetDeviceStatus(BSTR* status)
{
    if (!status)
        return E_FAIL;
    if (!m_stateMachine.IsAllowed(DtmOperation::OnlineDiagnosis))
        return Refused(status);
    *status = nullptr;
    try {
        CComBSTR document;
        const HRESULT hr = m_parameter ? m_parameter->GetDeviceStatusDocument(std::addressof(document)) : E_FAIL;
        // Nothing to report yet: answered, without a document and without a transition.
        if (hr == S_FALSE)
            return S_OK;
        // After the S_FALSE case only S_OK is a document; other success codes are treated as
        // failures.
        if (hr != S_OK)
            return E_FAIL;
        *status = document.Detach();
    } catch (...) {
        return E_FAIL;
    }
    m_stateMachine.Transition(DtmOperation::OnlineDiagnosis);
    return S_OK;
}

HRESULT CDtm::GetActiveXGuid(BSTR functionCall, BSTR* classId)
{
    return ActiveXInformation(functionCall, classId, &CDTMFunctions::GetActiveXGuid);
}

HRESULT CDtm::GetActiveXProgId(BSTR functionCall, BSTR* progId)
{
    return ActiveXInformation(functionCall, progId, &CDTMFunctions::GetActiveXProgId);
}

// Both lookups differ only in the question put to the function list, so it is passed in as a
// member pointer. The gate, the checks and the guard are then the same for the two.
HRESULT CDtm::ActiveXInformation(BSTR functionCall, BSTR* text, HRESULT (CDTMFunctions::*ask)(BSTR*, BSTR*))
{
    if (!m_stateMachine.IsAllowed(DtmOperation::ActiveXInformation))
        return Refused(text);
    if (!functionCall || !text)
        return E_INVALIDARG;
    *text = nullptr;
    HRESULT hr = E_FAIL;
    try {
        auto guard = ShareReleaseGuard();
        if (!m_functions)
            return E_FAIL;
        BSTR call = functionCall;
        hr = (m_functions->*ask)(&call, text);
    } catch (...) {
        return E_FAIL;
    }
    if (hr == S_OK)
        m_stateMachine.Transition(DtmOperation::ActiveXInformation);
    return hr;
}

// --- Events of the frame and of the parent channel -----------------------------

HRESULT CDtm::OnChildParameterChanged(BSTR childSystemTag)
{
    // An event arriving in a state that does not allow it is dropped and still answered with S_OK,
    // since the sender could do nothing with an error.
    if (!m_stateMachine.IsAllowed(DtmOperation::FdtEvents))
        return S_OK;
    try {
        if (m_parameter)
            m_parameter->OnChildParameterChanged(CComBSTR(childSystemTag));
    } catch (...) {
    }
    m_stateMachine.Transition(DtmOperation::FdtEvents);
    return S_OK;
}

HRESULT CDtm::Reserved2(BSTR, BSTR)
{
    // The event has no effect of its own; it only moves the state machine where that is allowed.
    if (m_stateMachine.IsAllowed(DtmOperation::FdtEvents))
        m_stateMachine.Transition(DtmOperation::FdtEvents);
    return S_OK;
}

HRESULT CDtm::Reserved3(BSTR first, BSTR second)
{
    return Reserved2(first, second);
}

HRESULT CDtm::Reserved4(BSTR, BSTR, VARIANT_BOOL* result)
{
    // Answers a plain false and, unlike the other reserved events, leaves the state machine alone.
    if (!m_stateMachine.IsAllowed(DtmOperation::FdtEvents))
        return Refused(result);
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    return S_OK;
}

HRESULT CDtm::OnAbort(BSTR communicationReference)
{
    if (!m_stateMachine.IsAllowed(DtmOperation::CommunicationEvents))
        return S_OK;
    if (!communicationReference)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    try {
        auto guard = ShareReleaseGuard();
        // An abort that arrives once the communication has been taken down has nothing left to end
        // and is answered as handled.
        if (!m_communication)
            return S_OK;
        hr = m_communication->OnAbort(communicationReference);
        // An id of 0 means that the flavour shows no message. The message does not depend on how
        // the communication handled the abort.
        if (m_flavour.abortMessageId)
            m_language.sendOnErrorMessage(m_flavour.abortMessageId);
    } catch (...) {
        hr = E_FAIL;
    }
    return hr;
}

HRESULT CDtm::OnConnectResponse(BSTR invokeId, BSTR response)
{
    return ForwardResponse(invokeId, response, &CCommunication::OnConnectResponse);
}

HRESULT CDtm::OnDisconnectResponse(BSTR invokeId, BSTR response)
{
    return ForwardResponse(invokeId, response, &CCommunication::OnDisconnectResponse);
}

HRESULT CDtm::OnTransactionResponse(BSTR invokeId, BSTR response)
{
    return ForwardResponse(invokeId, response, &CCommunication::OnTransactionResponse);
}

HRESULT CDtm::ForwardResponse(BSTR invokeId, BSTR response, HRESULT (CCommunication::*forward)(BSTR, BSTR))
{
    if (!m_stateMachine.IsAllowed(DtmOperation::CommunicationEvents))
        return S_OK;
    if (!invokeId || !response)
        return E_INVALIDARG;
    try {
        // The guard keeps the communication object in place while the answer is processed.
        // Whatever comes of it, the caller gets S_OK, so a failed or late answer is not reported
        // back.
        auto guard = ShareReleaseGuard();
        // Only a transaction answer moves the state machine.
        if (m_communication && (m_communication->*forward)(invokeId, response) == S_OK &&
            forward == &CCommunication::OnTransactionResponse)
            m_stateMachine.Transition(DtmOperation::CommunicationEvents);
    } catch (...) {
    }
    return S_OK;
}

bool CDtm::OnlineStateChanged(LONG state)
{
    bool answer = false;
    try {
        auto guard = ShareReleaseGuard();
        if (CComPtr<IFrameEvents> events = FrameEvents()) {
            CComBSTR tag = m_properties->GetSystemTag();
            // Every state other than Online is passed to the frame as offline, while the private
            // interfaces below receive the exact state.
            answer =
                events->OnOnlineStateChanged(tag, state == IOnlineState::Online ? VARIANT_TRUE : VARIANT_FALSE) == S_OK;
        }
        // The private interfaces have the last word: they see the frame's answer, and what they
        // return replaces it.
        if (m_private)
            answer = m_private->OnOnlineStateChanged(state, answer);
    } catch (...) {
    }
    return answer;
}

// --- IPQ_GUIInterface ----------------------------------------------------------

HRESULT CDtm::registerGUI(BSTR invokeId, LONG functionId, IPQ_GUIEvent* sink)
{
    try {
        auto guard = ShareReleaseGuard();
        if (!m_observer)
            return E_FAIL;
        // The conversion has a try block of its own, because text that is no GUID is answered by
        // the flavour's rule and other failures by E_FAIL.
        CGUID id;
        try {
            id = CGUID(CComBSTR(invokeId));
        } catch (...) {
            // Where the flavour is lenient, a user interface without a GUID
            // is answered but not registered.
            return m_flavour.strictGuiInvokeId ? E_FAIL : S_OK;
        }
        m_observer->Register(id, functionId, sink);
        // An open frame control changes what GetFunctions offers, so the frame is asked to read
        // the list again after each registration.
        ReportFunctionsChanged(nullptr);
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CDtm::unregisterGUI(BSTR invokeId)
{
    // A control calls this once, from its own release, and goes on to tell
    // the frame that it closed only on S_OK: so it is always answered, also
    // for an id that was never registered (no GUID, or the DTM is going).
    try {
        auto guard = ShareReleaseGuard();
        if (m_observer) {
            try {
                // The inner try block keeps an id that is no GUID from skipping the steps below,
                // which are due for every control that closes.
                m_observer->Unregister(CGUID(CComBSTR(invokeId)));
            } catch (...) {
                // No GUID: registerGUI answered it without an entry.
            }
        }
        if (m_private)
            m_private->UnregisterOwnOnlineClient();
        ReportFunctionsChanged(nullptr);
    } catch (...) {
    }
    return S_OK;
}

HRESULT CDtm::closeGUI(BSTR invokeId)
{
    try {
        auto guard = ShareReleaseGuard();
        // Closing is a request that can fail: with no observer, or if the observer does not close
        // the id, the caller gets E_FAIL, whereas unregisterGUI always succeeds.
        if (!m_observer || !m_observer->Close(CComBSTR(invokeId)))
            return E_FAIL;
        if (m_private)
            m_private->UnregisterOwnOnlineClient();
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CDtm::getContainer(IUnknown** container)
{
    if (!container)
        return E_POINTER;
    *container = nullptr;
    try {
        if (!m_properties)
            return E_INVALIDARG;
        // The local pointer keeps the container referenced during the query; the caller receives a
        // reference of its own and has to release it.
        CComPtr<IFrameContainer> frame = m_properties->GetContainer();
        if (!frame)
            return E_INVALIDARG;
        return frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(container));
    } catch (...) {
        return E_INVALIDARG;
    }
}

HRESULT CDtm::getLanguage(LONG* language)
{
    if (!language)
        return E_POINTER;
    *language = 0;
    try {
        // Without a data set, or if it fails to answer, the caller still gets S_OK and the preset
        // 0.
        if (m_parameter)
            m_parameter->GetLanguage(language);
    } catch (...) {
    }
    return S_OK;
}

HRESULT CDtm::getSystemTag(BSTR* systemTag)
{
    if (!systemTag)
        return E_POINTER;
    *systemTag = nullptr;
    try {
        // The properties are created in Environment, so there is no tag to return before that
        // call.
        if (!m_properties)
            return E_FAIL;
        *systemTag = m_properties->GetSystemTag().Detach();
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}
