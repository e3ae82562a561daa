// What a DTM object keeps of its frame application: the container it got
// with its environment, the parent channel it got with its communication,
// both parked in the library's global interface table so that every thread
// of the DTM fetches its own reference, and the DTM's system tag, which
// every call to the frame carries first.
#pragma once

#include "common/helperclass/IDtmFrameProperties.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameEvents.h"

#include <atomic>

class FDTXMLMsg;

class CDtmProperties : public IDtmFrameProperties {
public:
    // Throws when the container cannot be parked (a container without the
    // frame container interface included), so that the environment fails.
    CDtmProperties(IUnknown* container, CComBSTR systemTag);
    ~CDtmProperties() override;
    CDtmProperties(const CDtmProperties&) = delete;
    CDtmProperties& operator=(const CDtmProperties&) = delete;

    // Replaces the parent channel; throws when it cannot be parked.
    void SetCommunication(IUnknown* communication);
    // Idempotent: a second revoke does nothing.
    void RevokeCommunication();
    void RevokeContainer();

    CComBSTR GetSystemTag() override;
    // Fetched for the calling thread; null after the revoke or when the fetch fails.
    CComPtr<IFrameContainer> GetContainer() override;
    // Null before the communication is set and after its revoke.
    CComPtr<IFdtCommunication> GetCommunication();

private:
    static DWORD Park(IUnknown* object, const IID& iid);

    std::atomic<DWORD> m_containerCookie{0};
    std::atomic<DWORD> m_communicationCookie{0};
    const CComBSTR m_systemTag;
};

// The frame's events of the DTM's container, fetched for the calling thread;
// null without properties, after the container's revoke, or when the
// container does not offer them.
CComPtr<IFrameEvents> FrameEventsOf(CDtmProperties* properties);

// Asks the frame to print what the DTM documents for a function: the
// function call of the id goes with the DTM's system tag to the frame's
// print event. True when the frame took it; false without properties or
// message builder, when the call cannot be made, or when the frame has no
// events or refuses.
bool RequestFramePrint(CDtmProperties* properties, FDTXMLMsg* xml, LONG functionId);
