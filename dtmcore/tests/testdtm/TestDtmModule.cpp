// The core's test DTM library: the DTM object of the test flavour and the
// channel classes, each under a test class id, registered in the FDT
// categories as a DTM library registers its classes.
#include "dtmcore/CDtm.h"
#include "dtmcore/CDtmModule.h"
#include "dtmcore/CFDTMarshalledChannel.h"
#include "dtmcore/CFDTProcessChannel.h"
#include "dtmcore/CFdtChannel.h"
#include "dtmcore/CFdtChannelCollection.h"

#include "../support/TestFlavour.h"

namespace {

using dtmcore_test::StrictTestFlavour;

constexpr CLSID CLSID_TestChannelCollection = MakeGuid("6B1C0D2E-3F40-4A5B-8C6D-7E8F90A1B2D1");
constexpr CLSID CLSID_TestChannel = MakeGuid("6B1C0D2E-3F40-4A5B-8C6D-7E8F90A1B2D2");
constexpr CLSID CLSID_TestMarshalledChannel = MakeGuid("6B1C0D2E-3F40-4A5B-8C6D-7E8F90A1B2D3");
constexpr CLSID CLSID_TestProcessChannel = MakeGuid("6B1C0D2E-3F40-4A5B-8C6D-7E8F90A1B2D4");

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

HRESULT CreateTestDtm(IUnknown* outer, REFIID riid, void** ppv)
{
    return CDtm::Create(StrictTestFlavour, outer, riid, ppv);
}

const T_DTM_CLASS Classes[] = {
    {&StrictTestFlavour.clsidDtm, &CreateTestDtm, L"ZV7Core.TestDtm.1", L"ZV7 core test DTM", L"ZV7 core test DTM",
     false, DtmCategories},
    {&CLSID_TestChannelCollection,
     &CFdtChannelCollection::CreateObject,
     L"ZV7Core.TestChannelCollection.1",
     L"ZV7CoreTestChannelCollection Class",
     nullptr,
     true,
     {}},
    {&CLSID_TestChannel, &CFdtChannel::CreateObject, L"ZV7Core.TestChannel.1", L"ZV7CoreTestChannel Class", nullptr,
     true, ChannelCategories},
    {&CLSID_TestMarshalledChannel, &CFDTMarshalledChannel::CreateObject, L"ZV7Core.TestMarshalledChannel.1",
     L"ZV7CoreTestMarshalledChannel Class", nullptr, true, ParameterChannelCategories},
    {&CLSID_TestProcessChannel, &CFDTProcessChannel::CreateObject, L"ZV7Core.TestProcessChannel.1",
     L"ZV7CoreTestProcessChannel Class", nullptr, true, ParameterChannelCategories},
};

const T_DTM_MODULE Module = {
    &StrictTestFlavour, Classes, StrictTestFlavour.libid, L"ZV7_CORE_TEST_DTM_Lib", 1, 0, {},
};

}  // namespace

ZV7_DTM_MODULE_ENTRY_POINTS(Module)
