// The frame application and the device DTMs below an I/O module as the
// address control meets them: one container object that also offers the
// frame's events and topology, and children that hand out and take their
// parameter documents. Everything is recorded for the tests to look at.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/IFrameTopology.h"

namespace childaddr_test {

// The file's text from childaddr/testdata.
std::wstring Fixture(const std::string& name);
// The frame's FDT schema folder of this source tree, with its separator.
std::wstring SchemaFolder();

class FakeChild final : public zv7::com::ComObject<FakeChild, zv7::com::DispatchImpl<IDtmParameter>> {
public:
    explicit FakeChild(std::wstring document) : document(std::move(document)) { }

    std::wstring document;
    HRESULT getStatus = S_OK;
    HRESULT setStatus = S_OK;
    VARIANT_BOOL setResult = VARIANT_TRUE;
    // Takes a document without keeping it, so that the old one is read back.
    bool forgetsDocuments = false;
    std::vector<std::wstring> setDocuments;

    HRESULT GetParameters(BSTR parameterPath, BSTR* out) override;
    HRESULT SetParameters(BSTR parameterPath, BSTR in, VARIANT_BOOL* result) override;
};

class FakeFrame final
    : public zv7::com::ComObject<FakeFrame, zv7::com::DispatchImpl<IFrameContainer>,
                                 zv7::com::DispatchImpl<IFrameEvents>, zv7::com::DispatchImpl<IFrameTopology>> {
public:
    std::wstring schemaFolder = SchemaFolder();
    bool offersEvents = true;
    bool offersTopology = true;
    HRESULT progressStatus = S_OK;
    // Child-node documents by channel path ("GRT1/CH0").
    std::map<std::wstring, std::wstring> childNodes;
    std::map<std::wstring, CComPtr<FakeChild>> children;

    // Records.
    std::vector<std::pair<SHORT, SHORT>> progress;
    std::vector<std::wstring> progressTitles;
    std::vector<std::wstring> channelPathsAsked;
    std::vector<std::wstring> handedOut;
    std::vector<std::wstring> handedBack;
    std::vector<std::wstring> guiClosed;

    // The object's identity, as the DTM hands the container out.
    IUnknown* Unknown() { return static_cast<IFrameContainer*>(this); }

    // A child below a channel; the channel's node document is written anew.
    FakeChild* AddChild(const std::wstring& channelPath, const std::wstring& systemTag, const std::wstring& document);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    // IFrameContainer
    HRESULT SaveRequest(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT LockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT UnlockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetXmlSchemaPath(BSTR* path) override;

    // IFrameEvents
    HRESULT OnParameterChanged(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT OnErrorMessage(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT OnProgress(BSTR systemTag, BSTR title, SHORT percent, SHORT show) override;
    HRESULT OnUploadFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnDownloadFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnGUIClosed(BSTR invokeId) override;
    HRESULT OnFunctionChanged(BSTR) override { return E_NOTIMPL; }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT OnPrint(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT OnOnlineStateChanged(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnPreparedToRelease(BSTR) override { return E_NOTIMPL; }
    HRESULT OnPreparedToReleaseCommunication(BSTR) override { return E_NOTIMPL; }
    HRESULT OnInvokedFunctionFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnScanResponse(BSTR, BSTR) override { return E_NOTIMPL; }

    // IFrameTopology
    HRESULT GetParentNodes(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetChildNodes(BSTR systemTag, BSTR channelPath, BSTR* document) override;
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT GetDtmForSystemTag(BSTR systemTag, IUnknown** dtm) override;
    HRESULT Reserved6() override { return E_NOTIMPL; }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* result) override;

private:
    std::map<std::wstring, std::vector<std::wstring>> m_channelTags;
};

// A page opened on a frame with one master-slave child below "GRT1/CH0",
// and one scan of it; false when either fails.
bool ScanOneChild();

}  // namespace childaddr_test
