// The central-module DTM library: the DTM object of the central module's
// flavour and the DTM core's channel classes under the library's class ids,
// entered into the FDT categories by which a frame finds DTMs and channels.
#include "dtmcore/CDtm.h"
#include "dtmcore/CDtmModule.h"
#include "dtmcore/CFDTMarshalledChannel.h"
#include "dtmcore/CFDTProcessChannel.h"
#include "dtmcore/CFdtChannel.h"
#include "dtmcore/CFdtChannelCollection.h"
#include "kpxdtm/KPXFlavour.h"

namespace {

constexpr CLSID CLSID_ZV7KPXChannelCollection = MakeGuid("D32CD62E-BD60-4961-B3E3-05A76709AD50");
constexpr CLSID CLSID_ZV7KPXChannel = MakeGuid("C8D0FB03-C202-4C9A-BE2F-E904982BD49A");
constexpr CLSID CLSID_FDTMarshalledChannel = MakeGuid("E00A2B17-8241-4A6C-B3BF-760AD253B40D");
constexpr CLSID CLSID_FDTProcessChannel = MakeGuid("E25B71E9-989C-47C6-9702-9E0D4D41E16A");

// Controls, FDT DTMs, FDT channels, the PROFIBUS DP/V1 protocol and the
// category both DTMs and channels carry.
constexpr CATID CATID_Control = MakeGuid("40FC6ED5-2438-11CF-A3DB-080036F12502");
constexpr CATID CATID_Dtm = MakeGuid("036D1490-387B-11D4-86E1-00E0987270B9");
constexpr CATID CATID_Channel = MakeGuid("036D1493-387B-11D4-86E1-00E0987270B9");
constexpr CATID CATID_DtmAndChannel = MakeGuid("036D1494-387B-11D4-86E1-00E0987270B9");
constexpr CATID CATID_ProfibusDPV1 = MakeGuid("036D1499-387B-11D4-86E1-00E0987270B9");

constexpr CATID DtmCategories[] = {CATID_Control, CATID_Dtm, CATID_DtmAndChannel};
constexpr CATID ChannelCategories[] = {CATID_Channel, CATID_ProfibusDPV1, CATID_DtmAndChannel};
constexpr CATID ParameterChannelCategories[] = {CATID_Channel};

HRESULT CreateKPXDtm(IUnknown* outer, REFIID riid, void** ppv)
{
    return CDtm::Create(KPXFlavour, outer, riid, ppv);
}

const T_DTM_CLASS Classes[] = {
    {&KPXFlavour.clsidDtm, &CreateKPXDtm, L"BRENK.ZV7KPXDtm.1", L"ZV7 KPX Gateway DTM", L"DTM KPX HART Gateway", false,
     DtmCategories},
    {&CLSID_ZV7KPXChannelCollection,
     &CFdtChannelCollection::CreateObject,
     L"BRENK.ZV7KPXChannelCollection.1",
     L"ZV7KPXChannelCollection Class",
     nullptr,
     true,
     {}},
    {&CLSID_ZV7KPXChannel, &CFdtChannel::CreateObject, L"BRENK.ZV7KPXChannel.1", L"ZV7KPXChannel Class", nullptr, true,
     ChannelCategories},
    {&CLSID_FDTMarshalledChannel, &CFDTMarshalledChannel::CreateObject, L"BRENK.FDTMarshalledChannel.1",
     L"FDTMarshalledChannel Class", nullptr, true, ParameterChannelCategories},
    {&CLSID_FDTProcessChannel, &CFDTProcessChannel::CreateObject, L"BRENK.FDTProcessChannel.1",
     L"FDTKPXProcessChannel Class", nullptr, true, ParameterChannelCategories},
};

const wchar_t* const FrameworkTypeLibraries[] = {L"IPQ_DtmInterfaces.tlb", L"IPQ_BrenkDTM_Lib.tlb"};

const T_DTM_MODULE Module = {
    &KPXFlavour, Classes, KPXFlavour.libid, L"ZV7_KPX_DTM_Lib", 1, 0, FrameworkTypeLibraries, ZV7_DTM_VERSION,
};

}  // namespace

ZV7_DTM_MODULE_ENTRY_POINTS(Module)
