// A channel of the collection that carries no communication: it names
// itself, hands out the channel document of its parameter object and takes
// the changeable parts of a written document back. The marshalled and the
// process channels are this one class over their own parameter bases.
// Every method is gated by the DTM's state machine; a channel not yet given
// its context answers as refused. One made through its class object
// aggregates the free-threaded marshaler; those the DTM builds directly have
// none.
#pragma once

#include "common/helperclass/ILanguageResources.h"
#include "common/helperclass/IDtmFrameProperties.h"
#include "common/xmlhelperclass/ChannelParameterElements.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CFDTChannelParameter.h"
#include "dtmcore/CStatemachine.h"
#include "dtmcore/RefusedCall.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/ComObject.h"
#include "platform/com/FreeThreadedMarshaler.h"
#include "platform/fdt/IFdtChannel.h"

#include <mutex>
#include <string>

template <class Derived, class Parameter>
class T_FDTParameterChannel : public zv7::com::ComObject<Derived, zv7::com::DispatchImpl<IFdtChannel>> {
public:
    // Nothing is owned; the parameter object belongs to the data set.
    bool Initialize(Parameter* parameter, IDtmFrameProperties* properties, CStatemachine* stateMachine,
                    FDTXMLMsg* xmlMsg, ILanguageResources* language)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_context = Context{parameter, properties, stateMachine, xmlMsg, language};
        return true;
    }

    HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(this->GetControllingUnknown(), &m_marshaler); }
    void FinalRelease()
    {
        if (m_marshaler) {
            m_marshaler->Release();
            m_marshaler = nullptr;
        }
    }
    HRESULT QueryOtherInterface(REFIID riid, void** ppv)
    {
        if (riid == IID_IMarshal && m_marshaler)
            return m_marshaler->QueryInterface(riid, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT GetChannelPath(BSTR* path) override
    {
        const Context context = Admitted();
        if (!context.parameter)
            return Refused(path);
        if (!path)
            return E_POINTER;
        *path = nullptr;
        try {
            CComBSTR name;
            context.parameter->GetChannelName(std::addressof(name));
            const CComBSTR tag = context.properties->GetSystemTag();
            const std::wstring text =
                std::wstring(tag.m_str ? tag.m_str : L"") + L"/" + (name.m_str ? name.m_str : L"");
            *path = SysAllocString(text.c_str());
            context.stateMachine->Transition(DtmOperation::Channel);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

    HRESULT GetChannelParameters(BSTR, BSTR protocolId, BSTR* document) override
    {
        const Context context = Admitted();
        if (!context.parameter)
            return Refused(document);
        if (!document)
            return E_POINTER;
        *document = nullptr;
        try {
            CComBSTR filled;
            if (!context.parameter->GetChannelParameter(CGUID(static_cast<const wchar_t*>(protocolId)),
                                                        std::addressof(filled)))
                return E_NOTIMPL;
            *document = filled.Detach();
            context.stateMachine->Transition(DtmOperation::Channel);
            return S_OK;
        } catch (...) {
            return E_NOTIMPL;
        }
    }

    HRESULT SetChannelParameters(BSTR, BSTR protocolId, BSTR document, VARIANT_BOOL* result) override
    {
        const Context context = Admitted();
        if (!context.parameter)
            return Refused(result);
        if (!result)
            return E_INVALIDARG;
        *result = VARIANT_FALSE;
        if (!protocolId)
            return S_OK;
        try {
            bool taken = false;
            FDTChannelElement channel;
            FDTBasicChannel basic;
            if (context.xmlMsg && context.xmlMsg->ReadProfibusChannel(CComBSTR(document), channel)) {
                Derived::SetProtectedFlag(context.parameter, channel.GetProtectedByChannelAssignment() != 0);
                taken = context.parameter->SetChannelParameter(channel.GetTag());
            } else if (context.xmlMsg && context.xmlMsg->ReadBasicChannel(CComBSTR(document), basic)) {
                taken = context.parameter->SetChannelParameter(basic.GetTag());
            } else if (context.language) {
                context.language->sendOnErrorMessage(TextSettingParametersFailed);
            }
            if (taken) {
                *result = VARIANT_TRUE;
                context.stateMachine->Transition(DtmOperation::Channel);
            }
        } catch (...) {
            *result = VARIANT_FALSE;
        }
        return S_OK;
    }

private:
    struct Context {
        Parameter* parameter = nullptr;
        IDtmFrameProperties* properties = nullptr;
        CStatemachine* stateMachine = nullptr;
        FDTXMLMsg* xmlMsg = nullptr;
        ILanguageResources* language = nullptr;
    };

    // The context when the state machine admits the call; empty otherwise.
    Context Admitted()
    {
        Context context;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            context = m_context;
        }
        if (!context.parameter || !context.properties || !context.stateMachine ||
            !context.stateMachine->IsAllowed(DtmOperation::Channel))
            return Context();
        return context;
    }
    static HRESULT Refused(VARIANT_BOOL* result) { return dtmcore::Refused(result); }
    static HRESULT Refused(BSTR* text) { return dtmcore::Refused(text); }

    std::mutex m_mutex;
    Context m_context;
    // Inner unknown of the aggregated marshaler; owned.
    IUnknown* m_marshaler = nullptr;
};
