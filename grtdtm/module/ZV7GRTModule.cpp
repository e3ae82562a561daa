// The I/O-module DTM library: the DTM object of the I/O module's flavour
// and the DTM core's channel classes under the library's class ids,
// entered into the FDT categories by which a frame finds DTMs and channels.
#include "dtmcore/CDtm.h"
#include "dtmcore/CDtmModule.h"
#include "dtmcore/CFDTProcessChannel.h"
#include "dtmcore/CFdtChannel.h"
#include "dtmcore/CFdtChannelCollection.h"
#include "grtdtm/GRTFlavour.h"

namespace {

constexpr CLSID CLSID_ZV7GRTChannelCollection = MakeGuid("70EA43BA-CC0B-4E18-A2A9-187EA4A7D80F");
constexpr CLSID CLSID_ZV7GRTChannel = MakeGuid("C22D0180-D233-42B2-AD3D-61FA39BE5A51");
constexpr CLSID CLSID_FDTGRTProcessChannel = MakeGuid("9EF27D05-BE05-41EB-9E1C-7A03A120A823");

// Controls, FDT DTMs, FDT channels, the HART protocol and the category
// both DTMs and channels carry.
constexpr CATID CATID_Control = MakeGuid("40FC6ED5-2438-11CF-A3DB-080036F12502");
constexpr CATID CATID_Dtm = MakeGuid("036D1490-387B-11D4-86E1-00E0987270B9");
constexpr CATID CATID_DtmSubCategory = MakeGuid("036D1491-387B-11D4-86E1-00E0987270B9");
constexpr CATID CATID_Channel = MakeGuid("036D1493-387B-11D4-86E1-00E0987270B9");
constexpr CATID CATID_Hart = MakeGuid("036D1498-387B-11D4-86E1-00E0987270B9");
constexpr CATID CATID_ChannelAndDtm = MakeGuid("036D1494-387B-11D4-86E1-00E0987270B9");

constexpr CATID DtmCategories[] = {CATID_Control, CATID_Dtm, CATID_DtmSubCategory};
constexpr CATID ChannelCategories[] = {CATID_Channel, CATID_Hart, CATID_ChannelAndDtm};
constexpr CATID ProcessChannelCategories[] = {CATID_Channel};

HRESULT CreateGRTDtm(IUnknown* outer, REFIID riid, void** ppv)
{
    return CDtm::Create(GRTFlavour, outer, riid, ppv);
}

const T_DTM_CLASS Classes[] = {
    {&GRTFlavour.clsidDtm, &CreateGRTDtm, L"BRENK.ZV7GRTDtm.1", L"ZV7 GRT Gateway DTM", L"DTM GRT HART Gateway", false,
     DtmCategories},
    {&CLSID_ZV7GRTChannelCollection,
     &CFdtChannelCollection::CreateObject,
     L"BRENK.ZV7GRTChannelCollection.1",
     L"ZV7GRTChannelCollection Class",
     nullptr,
     true,
     {}},
    {&CLSID_ZV7GRTChannel, &CFdtChannel::CreateObject, L"BRENK.ZV7GRTChannel.1", L"ZV7GRTChannel Class", nullptr, true,
     ChannelCategories},
    {&CLSID_FDTGRTProcessChannel, &CFDTProcessChannel::CreateObject, L"BRENK.FDTGRTProcessChannel.1",
     L"FDTGRTProcessChannel Class", nullptr, true, ProcessChannelCategories},
};

// Only the interface library; a missing file is no failure.
const wchar_t* const FrameworkTypeLibraries[] = {L"IPQ_DtmInterfaces.tlb"};

const T_DTM_MODULE Module = {
    &GRTFlavour, Classes, GRTFlavour.libid, L"ZV7_GRT_DTM_Lib", 1, 0, FrameworkTypeLibraries, ZV7_DTM_VERSION,
};

}  // namespace

ZV7_DTM_MODULE_ENTRY_POINTS(Module)
