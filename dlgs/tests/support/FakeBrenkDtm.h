// A DTM as the frame controls see it, scripted by the test: the DTM's
// user-interface interface and its properties interface answer what the
// test sets, and every call is written to the log in order ("registerGUI
// ID 1009", "unregisterGUI ID", "getStatus 1009", ...). The controls of the
// tests append their own steps to the same log.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IBRENK_Properties.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IPQ_GUIInterface.h"

namespace dlgstest {

class FakeBrenkDtm final
    : public zv7::com::ComObject<FakeBrenkDtm, zv7::com::DispatchImpl<IDtm>, zv7::com::DispatchImpl<IPQ_GUIInterface>,
                                 zv7::com::DispatchImpl<IBRENK_Properties>> {
public:
    // --- the script ---------------------------------------------------------------
    bool offerGUIInterface = true;
    bool offerProperties = true;
    CComPtr<IUnknown> container;
    HRESULT containerResult = S_OK;
    LONG language = 1;
    HRESULT registerResult = S_OK;
    HRESULT unregisterResult = S_OK;
    std::map<LONG, std::wstring> texts;
    // Status records answered in turn; the last one stays.
    std::deque<T_IF_STATUS> statuses{T_IF_STATUS{}};
    HRESULT statusResult = S_OK;
    bool grantLock = true;

    // --- what happened ---------------------------------------------------------------
    void Log(const std::string& entry);
    std::vector<std::string> LogEntries() const;
    void ClearLog();
    // The sink the last registerGUI kept (null after unregisterGUI).
    CComPtr<IPQ_GUIEvent> sink;
    long locks = 0;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    // IDtm: not called by the controls.
    HRESULT Environment(BSTR, IFrameContainer*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT InitNew(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Config(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetCommunication(IFdtCommunication*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrepareToRelease(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrepareToReleaseCommunication(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT ReleaseCommunication(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrepareToDelete(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetLanguage(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetFunctions(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT InvokeFunctionRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrivateDialogEnabled(VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }

    // IPQ_GUIInterface
    HRESULT registerGUI(BSTR invokeId, LONG functionId, IPQ_GUIEvent* sink) override;
    HRESULT unregisterGUI(BSTR invokeId) override;
    HRESULT closeGUI(BSTR invokeId) override;
    HRESULT getContainer(IUnknown** container) override;
    HRESULT getLanguage(LONG* language) override;
    HRESULT getSystemTag(BSTR* systemTag) override;

    // IBRENK_Properties: texts, status and the data-set lock; the rest is
    // not the framework's.
    HRESULT getConnectionPicture(BSTR*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getAboutInfo(T_IF_ABOUT_INFO*) override { return E_NOTIMPL; }
    HRESULT getIMRecord(T_IF_IM_INFORMATION*, LONG*) override { return E_NOTIMPL; }
    HRESULT getComment(T_IF_COMMENT*) override { return E_NOTIMPL; }
    HRESULT setComment(T_IF_COMMENT) override { return E_NOTIMPL; }
    HRESULT getModulLabel(VARIANT_BOOL, T_IF_MODUL_LABEL*, LONG*) override { return E_NOTIMPL; }
    HRESULT getLabelSettings(T_IF_LABEL_SETTINGS*) override { return E_NOTIMPL; }
    HRESULT setLabelSettings(T_IF_LABEL_SETTINGS) override { return E_NOTIMPL; }
    HRESULT getStatus(LONG functionId, T_IF_STATUS* status) override;
    HRESULT getText(LONG textId, T_IF_TEXT* text) override;
    HRESULT getDeviceInfo(T_IF_DEVICE_INFO*) override { return E_NOTIMPL; }
    HRESULT lockDataSet(VARIANT_BOOL* locked) override;
    HRESULT unlockDataSet(VARIANT_BOOL* unlocked) override;
    HRESULT getSignalListEntry(VARIANT_BOOL, T_IF_SIGNAL_LIST_ENTRY*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT setSignalListEntry(T_IF_SIGNAL_LIST_ENTRY, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getModuleConfigBMCP(T_IF_BMCP_CONFIG*) override { return E_NOTIMPL; }
    HRESULT getSignalItem(BYTE, T_IF_SIGNAL_ITEM*) override { return E_NOTIMPL; }
    HRESULT invokeFunction(LONG) override { return E_NOTIMPL; }
    HRESULT requestUpload(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT requestDownload(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getHelpFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT isEthernet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getRegisterCoilRanges(T_IF_REGISTER_COIL_RANGES*) override { return E_NOTIMPL; }
    HRESULT setRegisterCoilStart(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT openSlotFunction(LONG) override { return E_NOTIMPL; }
    HRESULT getModulInfo(ULONG, T_IF_MODUL_INFO*, LONG*) override { return E_NOTIMPL; }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_log;
};

// An id in the log's narrow text.
std::string Narrow(BSTR text);

}  // namespace dlgstest
