// A stub HART field device DTM for the frame and the child-address control:
// five device types whose parameter documents give the bus address in the
// ways device DTMs do (master-slave bus, slave address, FF H1 node address,
// none), the last one refusing every changed document. It keeps the document
// a frame hands it, asks the frame to save it, and gives it back until the
// next one.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Guid.h"
#include "platform/com/Persist.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IDtmInformation.h"
#include "platform/fdt/IDtmParameter.h"

namespace zv7::hartdevice {

constexpr CLSID CLSID_TestHartDeviceDtm = MakeGuid("8E3B2C71-4A5D-4F19-B0C6-2D7E9A13F5B8");
constexpr const wchar_t* kTestHartDeviceProgId = L"ZV7Test.HartDeviceDtm";

// The device types (--type of zv7frame's create).
enum HartDeviceType : long {
    TYPE_MASTER_SLAVE = 1,
    TYPE_SLAVE_ADDRESS = 2,
    TYPE_FF_H1 = 3,
    TYPE_TAG_ONLY = 4,
    TYPE_REFUSING = 5,
};

// The parameter document of a new data set of that type for that tag;
// empty for a type the stub does not have.
std::wstring NewHartDeviceDocument(long type, const std::wstring& tag);

class CHartDeviceDtm final
    : public zv7::com::ComObject<CHartDeviceDtm, zv7::com::DispatchImpl<IDtm>, IPersistStreamInit,
                                 zv7::com::DispatchImpl<IDtmInformation>, zv7::com::DispatchImpl<IDtmParameter>> {
public:
    void FinalRelease();

    // IPersistStreamInit
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT InitNew() override { return S_OK; }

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
    HRESULT GetFunctions(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) override;
    HRESULT PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override;

    // IDtmInformation
    HRESULT GetInformation(BSTR* information) override;
    // IDtmParameter
    HRESULT GetParameters(BSTR parameterPath, BSTR* parameters) override;
    HRESULT SetParameters(BSTR parameterPath, BSTR parameters, VARIANT_BOOL* result) override;

private:
    // The frame hears of the end of a release from a thread of the DTM, as
    // from every DTM.
    void ReportLater(bool communication);

    std::mutex m_lock;
    std::wstring m_tag;
    CComPtr<IFrameContainer> m_container;
    long m_type = 0;
    std::wstring m_document;
    std::vector<std::thread> m_reports;
};

}  // namespace zv7::hartdevice
