// The frame and the device DTMs below an I/O module as the address control
// meets them: the frame core with the module "GRT1" as its node, and below
// its channels children that hand out and take their parameter documents.
// The frame's calls are read from the core's recorder.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/core/CFrameCore.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IDtmParameter.h"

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

// The frame core with the node "GRT1" and the schema folder.
std::shared_ptr<zv7::frame::CFrameCore> MakeFrame(const std::wstring& schemaFolder = SchemaFolder());
// The container of "GRT1", as the module's DTM hands it out.
CComPtr<IUnknown> ModuleContainer(zv7::frame::CFrameCore& frame);
// A child node below a channel of "GRT1" ("GRT1/CH0"); the frame keeps it.
FakeChild* AddChild(zv7::frame::CFrameCore& frame, const std::wstring& channelPath, const std::wstring& systemTag,
                    const std::wstring& document);

// (percent, show) of each progress report after afterSeq, and their titles.
std::vector<std::pair<SHORT, SHORT>> Progress(zv7::frame::CFrameCore& frame, std::uint64_t afterSeq = 0);
std::vector<std::wstring> ProgressTitles(zv7::frame::CFrameCore& frame);
// The argument of each call of the method the frame received; with
// succeededOnly, of the calls it answered S_OK.
std::vector<std::wstring> Received(zv7::frame::CFrameCore& frame, const std::string& method,
                                   const std::string& argument, bool succeededOnly = false);

// A page opened on a frame with one master-slave child below "GRT1/CH0",
// and one scan of it; false when either fails.
bool ScanOneChild();

}  // namespace childaddr_test
