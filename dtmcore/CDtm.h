// The DTM object of a gateway DTM library: what the frame application
// creates for each central-module or I/O-module node of its project. It
// carries the node through its FDT life cycle (environment, device type,
// configuration, communication, release), answers the frame's questions
// about the node and forwards the parent channel's answers to the
// communication. Everything in which the two gateway DTMs differ comes
// from the library's flavour record and factory.
//
// Lock order: the release guard (shared by the entry points that use what
// the release destroys, exclusive while ShutdownCommunication takes those
// objects away), then the object lock, then the marshalled-channel lock.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CEventObject.h"
#include "common/helperclass/CThreadCounter.h"
#include "common/helperclass/IOnlineState.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/CStatemachine.h"
#include "dtmcore/T_DTM_FLAVOUR.h"
#include "dtmcore/T_DTM_TIMING.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Persist.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IDtmActiveXInformation.h"
#include "platform/fdt/IDtmChannel.h"
#include "platform/fdt/IDtmDiagnosis.h"
#include "platform/fdt/IDtmDocumentation.h"
#include "platform/fdt/IDtmInformation.h"
#include "platform/fdt/IDtmInformation2.h"
#include "platform/fdt/IDtmOnlineDiagnosis.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IFdtCommunicationEvents.h"
#include "platform/fdt/IFdtEvents.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/IPQ_GUIInterface.h"

#include <atomic>
#include <shared_mutex>

class CChildTopology;
class CCommunication;
class CDtmInformation;
class CDtmParameter;
class CDtmPrivateInterfaces;
class CDtmProperties;
class CDtmSpeficConstructors;
class CDTMFunctions;
class CFdtChannelCollection;
class CGUIObserver;
class CThread;
class FDTXMLMsg;

class CDtm final
    : public zv7::com::ComObject<CDtm, IPersistStreamInit, zv7::com::DispatchImpl<IDtm>,
                                 zv7::com::DispatchImpl<IDtmActiveXInformation>,
                                 zv7::com::DispatchImpl<IDtmInformation>, zv7::com::DispatchImpl<IDtmInformation2>,
                                 zv7::com::DispatchImpl<IDtmChannel>, zv7::com::DispatchImpl<IDtmParameter>,
                                 zv7::com::DispatchImpl<IFdtEvents>, zv7::com::DispatchImpl<IFdtCommunicationEvents>,
                                 zv7::com::DispatchImpl<IPQ_GUIInterface>, zv7::com::DispatchImpl<IDtmOnlineDiagnosis>,
                                 zv7::com::DispatchImpl<IDtmDiagnosis>, zv7::com::DispatchImpl<IDtmDocumentation>>,
      public IOnlineState {
public:
    // The title of the progress the release workers report.
    static constexpr const wchar_t* ProgressTitle = L"OnPrepareToReleaseCommunication";
    // The availability of a function that is never offered.
    static constexpr LONG FunctionNeverAvailable = 3;

    // A DTM object of the library's flavour, created as a class object
    // (aggregatable, FinalConstruct run).
    static HRESULT Create(const T_DTM_FLAVOUR& flavour, IUnknown* outer, REFIID riid, void** ppv);

    // Takes the flavour that Create announced on this thread.
    CDtm();
    ~CDtm() override;

    HRESULT FinalConstruct();
    void FinalRelease();
    // After the own interfaces: the flavour's private part, then the
    // aggregated free-threaded marshaler.
    HRESULT QueryOtherInterface(REFIID riid, void** ppv);

    // The waits of this object; set before the first asynchronous call.
    void SetTiming(const T_DTM_TIMING& timing) { m_timing = timing; }

    // IPersistStreamInit
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
    HRESULT InitNew() override;

    // IDtm
    HRESULT Environment(BSTR systemTag, IFrameContainer* container, VARIANT_BOOL* result) override;
    HRESULT InitNew(BSTR deviceType, VARIANT_BOOL* result) override;
    HRESULT Config(BSTR userInformation, VARIANT_BOOL* result) override;
    HRESULT SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override;
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override;
    HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) override;
    HRESULT ReleaseCommunication(VARIANT_BOOL* result) override;
    HRESULT PrepareToDelete(VARIANT_BOOL* result) override;
    HRESULT SetLanguage(LONG languageId, VARIANT_BOOL* result) override;
    HRESULT GetFunctions(BSTR operationPhase, BSTR* functions) override;
    HRESULT InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) override;
    HRESULT PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override;

    // IDtmActiveXInformation
    HRESULT GetActiveXGuid(BSTR functionCall, BSTR* classId) override;
    HRESULT GetActiveXProgId(BSTR functionCall, BSTR* progId) override;
    // IDtmInformation, IDtmInformation2
    HRESULT GetInformation(BSTR* information) override;
    HRESULT GetDeviceIdentificationInformation(BSTR request, BSTR reserved, BSTR* identification) override;
    // IDtmChannel
    HRESULT GetChannels(IFdtChannelCollection** channels) override;
    // IDtmParameter
    HRESULT GetParameters(BSTR parameterPath, BSTR* parameters) override;
    HRESULT SetParameters(BSTR parameterPath, BSTR parameters, VARIANT_BOOL* result) override;
    // IFdtEvents
    HRESULT OnChildParameterChanged(BSTR childSystemTag) override;
    HRESULT Reserved2(BSTR first, BSTR second) override;
    HRESULT Reserved3(BSTR first, BSTR second) override;
    HRESULT Reserved4(BSTR first, BSTR second, VARIANT_BOOL* result) override;
    // IFdtCommunicationEvents
    HRESULT OnAbort(BSTR communicationReference) override;
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override;
    // IPQ_GUIInterface
    HRESULT registerGUI(BSTR invokeId, LONG functionId, IPQ_GUIEvent* sink) override;
    HRESULT unregisterGUI(BSTR invokeId) override;
    HRESULT closeGUI(BSTR invokeId) override;
    HRESULT getContainer(IUnknown** container) override;
    HRESULT getLanguage(LONG* language) override;
    HRESULT getSystemTag(BSTR* systemTag) override;
    // IDtmOnlineDiagnosis
    HRESULT Compare(BSTR* result) override;
    HRESULT GetDeviceStatus(BSTR* status) override;
    // IDtmDiagnosis
    HRESULT Verify(VARIANT_BOOL* result) override;
    HRESULT InitCompare(BSTR systemTag, VARIANT_BOOL* result) override;
    HRESULT Compare(VARIANT_BOOL* result) override;
    HRESULT ReleaseCompare(VARIANT_BOOL* result) override;
    // IDtmDocumentation
    HRESULT GetDocumentation(BSTR functionCall, BSTR* documentation) override;

    // IOnlineState: called by the communication's worker.
    bool OnlineStateChanged(LONG state) override;

    // What the flavour's private part reads and calls.
    const T_DTM_FLAVOUR& GetFlavour() const { return m_flavour; }
    CDtmParameter* GetParameter() const { return m_parameter; }
    CDtmProperties* GetProperties() const { return m_properties; }
    CDataSetFunctions* GetDataSetFunctions() { return &m_dataSetFunctions; }
    CStatemachine* GetStateMachine() { return &m_stateMachine; }
    CLanguageResources* GetLanguageResources() { return &m_language; }
    // Read under the release guard only.
    CCommunication* GetCommunication() const { return m_communication; }
    CGUIObserver* GetObserver() const { return m_observer; }
    CDTMFunctions* GetFunctionsObject() const { return m_functions; }
    bool ArePrivateDialogsEnabled() const { return m_privateDialogsEnabled.load() != VARIANT_FALSE; }
    bool IsReleased() const { return m_released.load(); }
    // The release guard, shared: what the release destroys stays while it is held.
    std::shared_lock<std::shared_mutex> ShareReleaseGuard()
    {
        return std::shared_lock<std::shared_mutex>(m_releaseGuard);
    }
    // Tells the frame that the function list changed; -1 when it answered S_OK.
    HRESULT ReportFunctionsChanged(VARIANT_BOOL* result);
    // Renews the data set's signal functions in the function list.
    void UpdateSignalFunctions(bool report);
    // Whether a user interface of this DTM is open.
    bool IsAnyUserInterfaceOpen();

    // Steps of the release worker, also run by the destructor of a DTM
    // released without PrepareToRelease.
    bool WaitForGUIsClosed(LONG milliseconds);
    void ShutdownCommunication();

private:
    // The flavour's hook that gives the parent DTM back to the frame, once:
    // at PrepareToRelease, or at the end of a DTM released without it.
    void GiveParentBack();
    void CreateParameterObject();
    void CreateCommunicationAndChannels();
    void CreateChannels();
    void CreateProcessChannels();
    void CreateMarshalledChannels();
    bool AddChannelToCollection(IFdtChannel* channel, ULONG number);
    bool AddProcessChannel(IFdtChannel* channel, ULONG index);
    bool AddMarshalledChannel(IFdtChannel* channel, ULONG index);
    // Under the parameter's channel id, replacing a channel of that id.
    template <class Parameter>
    bool AddToCollection(IFdtChannel* channel, Parameter* parameter);
    // A gated persistence step of the data set; its HRESULT, S_OK moves on.
    template <class Step>
    HRESULT PersistStep(LONG operation, Step step);
    // A gated offline diagnosis of the data set.
    template <class Call>
    HRESULT DataSetDiagnosis(VARIANT_BOOL* result, Call call);
    // The frame control of the function a call document names.
    HRESULT ActiveXInformation(BSTR functionCall, BSTR* text, HRESULT (CDTMFunctions::*ask)(BSTR*, BSTR*));
    // A parent channel's answer handed to the communication.
    HRESULT ForwardResponse(BSTR invokeId, BSTR response, HRESULT (CCommunication::*forward)(BSTR, BSTR));
    void SetCommunicationState(bool available);

    // The worker bodies; each ends by counting itself out.
    void PrepareToReleaseThread();
    void PrepareToReleaseCommunicationThread();
    void ProgressThread();
    void InvokeFunctionThread();
    // Counts the worker in and starts it; false (counted out again) when it
    // could not start.
    bool StartWorker(void (CDtm::*work)());
    // The same, the thread kept in KEEP so that the caller can wait for it.
    bool StartWorker(void (CDtm::*work)(), CThread* keep);
    // The frame's events interface for the calling thread; null without one.
    CComPtr<IFrameEvents> FrameEvents();
    void Pause(DWORD milliseconds);

    const T_DTM_FLAVOUR m_flavour;
    T_DTM_TIMING m_timing;
    IUnknown* m_marshaler = nullptr;
    CCriticalSection m_objectLock;
    CCriticalSection m_marshalledChannelLock;
    std::shared_mutex m_releaseGuard;
    CComBSTR m_schemaFolder;
    CLanguageResources m_language;
    CDataSetFunctions m_dataSetFunctions;
    CStatemachine m_stateMachine;
    CEventObject m_releaseDone;
    CEventObject m_releaseCommunicationDone;
    CEventObject m_progressStop;
    CEventObject m_invokeDone;
    CComBSTR m_invokeId;
    std::atomic<VARIANT_BOOL> m_invokeResult{VARIANT_FALSE};
    CThreadCounter m_threads;
    CDtmSpeficConstructors* m_constructors = nullptr;
    FDTXMLMsg* m_xmlMsg = nullptr;
    CFdtChannelCollection* m_channels = nullptr;
    CDtmInformation* m_information = nullptr;
    CDtmProperties* m_properties = nullptr;
    CDtmParameter* m_parameter = nullptr;
    CDtmPrivateInterfaces* m_private = nullptr;
    CCommunication* m_communication = nullptr;
    CChildTopology* m_childTopology = nullptr;
    CDTMFunctions* m_functions = nullptr;
    CGUIObserver* m_observer = nullptr;
    std::atomic<VARIANT_BOOL> m_privateDialogsEnabled{VARIANT_TRUE};
    std::atomic<bool> m_communicationViaParent{false};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_parentGivenBack{false};
    std::atomic<bool> m_shutDown{false};
};
