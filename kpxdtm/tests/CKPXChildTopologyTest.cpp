// The central module's record of the I/O-module DTMs in its slots, with the
// frame's core as the frame: a child placed below "KPX/Slot NN" takes the
// slot as its bus address through its parameter document, and the slot's
// record, the station's change id and the audit trail follow; a removal is
// checked against the child's protected channels and recorded the same way.
#include "kpxdtm/CKPXChildTopology.h"

#include "common/helperclass/CAuditTrail.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/CMarshalledChannel.h"
#include "dtmcore/tests/support/SlotChildrenFrame.h"
#include "kpxdtm/CChangeID.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Utf8.h"
#include "platform/fdt/IDtmParameter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using dtmcore_test::FakeIOModuleDtm;

// An I/O-module DTM as the topology meets it: its parameter document with
// its bus address, taken back as the test says.
class FakeParameterDtm final : public zv7::com::ComObject<FakeParameterDtm, zv7::com::DispatchImpl<IDtmParameter>> {
public:
    std::wstring document = L"<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                            L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDevice fdt:tag='GRT'>"
                            L"<BusInformation><SlaveAddress slaveAddress='0'/></BusInformation></DtmDevice></FDT>";
    VARIANT_BOOL answer = VARIANT_TRUE;
    std::vector<std::wstring> paths;
    int setCalls = 0;

    HRESULT GetParameters(BSTR parameterPath, BSTR* parameters) override
    {
        paths.emplace_back(parameterPath ? parameterPath : L"");
        *parameters = SysAllocString(document.c_str());
        return S_OK;
    }
    HRESULT SetParameters(BSTR parameterPath, BSTR parameters, VARIANT_BOOL* result) override
    {
        paths.emplace_back(parameterPath ? parameterPath : L"");
        ++setCalls;
        if (answer == VARIANT_TRUE)
            document = parameters;
        *result = answer;
        return S_OK;
    }
};

// The data set as the topology reaches it: a real change id, the record
// of the slots and an audit trail toward the frame, and the slots whose
// child answers it was told to forget.
class SlotDataSet : public CKPXParameter {
public:
    SlotDataSet(CDataSetFunctions* functions, CLanguageResources* language, FDTXMLMsg* const* xmlMsg,
                CDtmProperties* const* properties)
        : CKPXParameter(functions, language), record(xmlMsg, properties, functions, language),
          frameProperties(*properties), documents(*xmlMsg), audit(frameProperties, documents, nullptr, slot, language)
    {
    }
    CMarshalledChannel* GetMarshalledChannel() override { return &record; }
    CAuditTrail* GetAuditTrail() override { return &audit; }
    void OnChildRemoved(ULONG removed) override { forgotten.push_back(removed); }

    CMarshalledChannel record;
    IDtmFrameProperties* frameProperties;
    IAuditTrailDocuments* documents;
    LONG slot = 0;
    CAuditTrail audit;
    std::vector<ULONG> forgotten;
};

class ChildTopologyTest : public dtmcore_test::SlotChildrenFrame {
protected:
    ChildTopologyTest()
    {
        functions.SetEnvironment(&m_xmlMsg, m_properties.get());
        language.SetProperties(m_properties.get());
        dataSet.SetEnvironment(&m_xmlMsg, m_properties.get());
    }

    // A child with a parameter document below the slot of the channel.
    CComPtr<FakeParameterDtm> PlaceParameterChild(LONG channel, const std::wstring& tag)
    {
        wchar_t path[16] = {};
        std::swprintf(path, 16, L"/Slot %02ld", static_cast<long>(channel + 1));
        CComPtr<FakeParameterDtm> child(new FakeParameterDtm);
        EXPECT_TRUE(m_core->AddFakeNode(tag, static_cast<IDtmParameter*>(child.p), Own, Own + std::wstring(path)));
        return child;
    }
    BYTE BusAddressOf(FakeParameterDtm& child)
    {
        BYTE address = 0;
        CComBSTR tag;
        bool found = false;
        EXPECT_TRUE(m_xmlMsg.ReadBusAddress(CComBSTR(child.document.c_str()), address, tag, found));
        EXPECT_TRUE(found);
        return address;
    }
    // The texts of the audit entries the frame received.
    std::vector<std::string> AuditTexts() const
    {
        static const std::regex entry("(Add|Remove)Child Slot[0-9]+");
        std::vector<std::string> texts;
        for (const auto& event : m_core->Recorder().Events()) {
            std::smatch found;
            const std::string document = event.Arg("document");
            if (event.method == "AddEvent" && event.tag == "KPX" && std::regex_search(document, found, entry))
                texts.push_back(found.str());
        }
        return texts;
    }
    // The data set's current change id, once no new one is pending.
    LONG CommittedChangeId()
    {
        USHORT id = 0;
        EXPECT_TRUE(dataSet.GetChangeIdKeeper()->GetChangeId(&id));
        return id;
    }

    CDataSetFunctions functions;
    CLanguageResources language{&KPXStrings};
    SlotDataSet dataSet{&functions, &language, &m_xmlMsgField, &m_propertiesField};
    CKPXParameter* dataSetField = &dataSet;
    CKPXChildTopology topology{&m_xmlMsg, nullptr, m_properties.get(), &dataSetField};
};

TEST_F(ChildTopologyTest, ChildTakesItsSlotAsBusAddressAndTheSlotIsRecorded)
{
    auto first = PlaceParameterChild(0, L"GRT_1");
    auto last = PlaceParameterChild(15, L"GRT_16");
    const LONG before = CommittedChangeId();
    EXPECT_TRUE(topology.ValidateAddChild(CComBSTR(L"GRT_1"), 0));

    ASSERT_TRUE(topology.OnAddChild(CComBSTR(L"GRT_1"), 0));
    EXPECT_EQ(1, BusAddressOf(*first));
    EXPECT_EQ((std::vector<std::wstring>{L"FDT", L"FDT"}), first->paths);
    CComBSTR tag;
    ASSERT_TRUE(dataSet.record.HoldsChildSystemTag(1));
    ASSERT_TRUE(dataSet.record.GetChildSystemTag(1, std::addressof(tag)));
    EXPECT_STREQ(L"GRT_1", tag.m_str);
    const LONG afterFirst = CommittedChangeId();
    EXPECT_NE(before, afterFirst);
    // The child went back to the frame; the frame was asked to save.
    EXPECT_EQ(0, HandOuts(L"GRT_1"));
    EXPECT_LE(1u, FrameCalls("SaveRequest"));

    ASSERT_TRUE(topology.OnAddChild(CComBSTR(L"GRT_16"), 15));
    EXPECT_EQ(16, BusAddressOf(*last));
    EXPECT_NE(afterFirst, CommittedChangeId());
    EXPECT_EQ((std::vector<std::string>{"AddChild Slot1", "AddChild Slot16"}), AuditTexts());

    // A taken slot is refused to the next child.
    EXPECT_FALSE(topology.ValidateAddChild(CComBSTR(L"GRT_X"), 0));
    EXPECT_FALSE(topology.ValidateAddChild(CComBSTR(L"GRT_X"), 16));
}

TEST_F(ChildTopologyTest, RefusalsLeaveNoRecordChangeIdOrAuditEntry)
{
    auto refusing = PlaceParameterChild(0, L"GRT_1");
    refusing->answer = VARIANT_FALSE;
    const LONG before = CommittedChangeId();
    EXPECT_FALSE(topology.OnAddChild(CComBSTR(L"GRT_1"), 0));
    EXPECT_EQ(1, refusing->setCalls);
    EXPECT_EQ(0, HandOuts(L"GRT_1"));

    // A slot that already names a child: the newcomer is not touched.
    ASSERT_TRUE(dataSet.record.StoreChildSystemTag(2, 0, CComBSTR(L"GRT_OLD")));
    auto second = PlaceParameterChild(1, L"GRT_2");
    EXPECT_FALSE(topology.OnAddChild(CComBSTR(L"GRT_2"), 1));
    EXPECT_TRUE(second->paths.empty());

    // No child of that tag, a channel the module does not have, no data set.
    EXPECT_FALSE(topology.OnAddChild(CComBSTR(L"NOBODY"), 4));
    EXPECT_FALSE(topology.OnAddChild(CComBSTR(L"GRT_1"), 16));
    CKPXParameter* noDataSet = nullptr;
    CKPXChildTopology early(&m_xmlMsg, nullptr, m_properties.get(), &noDataSet);
    EXPECT_FALSE(early.ValidateAddChild(CComBSTR(L"GRT_1"), 0));
    EXPECT_FALSE(early.OnAddChild(CComBSTR(L"GRT_1"), 0));

    EXPECT_FALSE(dataSet.record.HoldsChildSystemTag(1));
    EXPECT_EQ(before, CommittedChangeId());
    EXPECT_TRUE(AuditTexts().empty());
}

TEST_F(ChildTopologyTest, ProtectedChannelKeepsTheChildAndARemovalIsRecorded)
{
    auto child = Place(1, L"GRT_1");
    child->channelNames = {L"Temperatur", L"Druck"};
    child->channelDocuments = {ChannelDocument(L"Temperatur", 0), ChannelDocument(L"Druck", 1)};
    ASSERT_TRUE(dataSet.record.StoreChildSystemTag(1, 0, CComBSTR(L"GRT_1")));
    EXPECT_TRUE(topology.ValidateRemoveChild(CComBSTR(L"GRT_5"), 4));  // an empty slot

    EXPECT_FALSE(topology.ValidateRemoveChild(CComBSTR(L"GRT_1"), 0));
    // The user is told on a worker of the DTM's texts.
    const auto message = m_core->Recorder().WaitFor({"OnErrorMessage", "KPX", {}}, std::chrono::seconds(20));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ("Module is protected by channel assignment!", message->Arg("text"));

    child->channelDocuments[1] = ChannelDocument(L"Druck", 0);
    EXPECT_TRUE(topology.ValidateRemoveChild(CComBSTR(L"GRT_1"), 0));
    const LONG before = CommittedChangeId();
    ASSERT_TRUE(topology.OnRemoveChild(CComBSTR(L"GRT_1"), 0));
    EXPECT_FALSE(dataSet.record.HoldsChildSystemTag(1));
    EXPECT_EQ((std::vector<ULONG>{1}), dataSet.forgotten);
    EXPECT_NE(before, CommittedChangeId());
    EXPECT_EQ((std::vector<std::string>{"RemoveChild Slot1"}), AuditTexts());
    // Gone once: a second removal finds no child.
    EXPECT_FALSE(topology.OnRemoveChild(CComBSTR(L"GRT_1"), 0));
}

TEST_F(ChildTopologyTest, ChildrenAreFetchedAroundTheParameterDocumentAndHandedBack)
{
    // No child in any slot: the frame is not asked.
    topology.ForEachChildFetch();
    topology.ForEachChildNotify();
    EXPECT_EQ(0u, FrameCalls("GetDtmForSystemTag"));

    Place(2, L"GRT_2");
    Place(9, L"GRT_9");
    ASSERT_TRUE(dataSet.record.StoreChildSystemTag(2, 0, CComBSTR(L"GRT_2")));
    ASSERT_TRUE(dataSet.record.StoreChildSystemTag(9, 0, CComBSTR(L"GRT_9")));
    topology.ForEachChildFetch();
    EXPECT_EQ(1, HandOuts(L"GRT_2"));
    EXPECT_EQ(1, HandOuts(L"GRT_9"));
    topology.ForEachChildNotify();
    EXPECT_EQ(0, HandOuts(L"GRT_2"));
    EXPECT_EQ(0, HandOuts(L"GRT_9"));
}

}  // namespace
