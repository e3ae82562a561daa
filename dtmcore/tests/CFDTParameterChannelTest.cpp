// The marshalled and process channel objects over recording parameter
// objects: the gate, the channel path and document, and the written
// document's flag and tag in the order the parameter objects take them.
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CFDTMarshalledChannel.h"
#include "dtmcore/CFDTProcessChannel.h"
#include "platform/com/CComPtr.h"
#include "platform/com/FreeThreadedMarshaler.h"
#include "platform/fdt/IFdtCommunication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives both channel classes through their COM-style methods while test doubles note what reaches
// the parameter objects and the texts. The fixture gives both channels the same state machine,
// document codec and text recorder but separate parameter objects, so the calls of one channel can
// be read alone. Documents come from the same FDTXMLMsg the channels use, go in through
// SetChannelParameters and surface as entries in a calls vector, whose order is part of what is
// asserted. The last test works without the fixture and compares how differently created instances
// answer IMarshal.
class RecordingMarshalledParameter : public CFDTMarshalledChannelParameter {
public:
    RecordingMarshalledParameter() : CFDTMarshalledChannelParameter(0, nullptr) { }
    void GetChannelName(CComBSTR* name) override { *name = L"Module 3 Channel 1"; }
    // Records the tag and reports success. A null m_str is noted as an empty text, because
    // building a std::wstring from a null pointer is undefined.
    bool SetChannelParameter(CComBSTR tag) override
    {
        calls.push_back(L"tag " + std::wstring(tag.m_str ? tag.m_str : L""));
        return true;
    }
    // Ignores the protocol id, so turning away a malformed id is left to the channel. While
    // document_ is empty it answers false and leaves the output untouched; a test fills document_
    // to switch to success.
    bool GetChannelParameter(CGUID, CComBSTR* document) override
    {
        if (!document_.empty())
            *document = document_.c_str();
        return !document_.empty();
    }
    bool Save(IStream*, bool) override { return true; }
    bool Load(IStream*, ULONG) override { return true; }
    // Goes into the same vector as the tags, which is what makes the order of flag and tag
    // visible.
    void SetProtected(bool isProtected) override { calls.push_back(isProtected ? L"protected" : L"unprotected"); }

    std::vector<std::wstring> calls;
    std::wstring document_;
};

// The flag arrives here through SetProtectedByChannelAssignment, where the marshalled parameter
// takes it through SetProtected; both are recorded with the same words, so expectations read
// alike.
class RecordingProcessParameter : public CFDTProcessChannelParameter {
public:
    RecordingProcessParameter() : CFDTProcessChannelParameter(0, nullptr) { }
    void GetChannelName(CComBSTR* name) override { *name = L"AI 1"; }
    bool SetChannelParameter(CComBSTR tag) override
    {
        calls.push_back(L"tag " + std::wstring(tag.m_str ? tag.m_str : L""));
        return true;
    }
    bool GetChannelParameter(CGUID, CComBSTR*) override { return false; }
    void SetProtectedByChannelAssignment(bool isProtected) override
    {
        calls.push_back(isProtected ? L"protected" : L"unprotected");
    }
    bool Save(IStream*, bool) override { return true; }
    bool Load(IStream*, ULONG) override { return true; }

    std::vector<std::wstring> calls;
};

// The container may be null because these tests need only the system tag, which becomes the first
// half of the channel path.
class FixedProperties : public IDtmFrameProperties {
public:
    CComPtr<IFrameContainer> GetContainer() override { return CComPtr<IFrameContainer>(); }
    CComBSTR GetSystemTag() override { return CComBSTR(L"KPX_1"); }
};

// Keeps the text ids instead of showing them, so a test can tell a reported failure from a silent
// one.
class RecordingTexts : public ILanguageResources {
public:
    BYTE GetLanguage() override { return English; }
    bool sendOnErrorMessage(LONG textId) override
    {
        sent.push_back(textId);
        return true;
    }
    std::vector<LONG> sent;
};

class ParameterChannels : public ::testing::Test {
protected:
    ParameterChannels()
    {
        // Moves the machine out of state 0, which refuses the channel operations. Without these
        // steps the channels would answer false and null as in the refusal test.
        for (LONG operation : {1, 3, 5})
            machine.Transition(operation);
        marshalled->Initialize(&marshalledParameter, &properties, &machine, &xmlMsg, &texts);
        process->Initialize(&processParameter, &properties, &machine, &xmlMsg, &texts);
    }
    // The flag decides the first recorded entry: 1 leads to "protected" and 0 to "unprotected".
    // The tag "Pump A" makes the second entry.
    CComBSTR ProfibusDocument(BYTE isProtected)
    {
        FDTChannelElement channel(L"Pump A", L"Channel_1", isProtected, 7, 1, 0);
        FDTChannelTypeElement channelType;
        VersionInformationElement version(L"Analog input", L"Maker", L"1.0", L"2026-12-16");
        DpAddressElement address(16, 16);
        CComBSTR text;
        // EXPECT rather than ASSERT, since the fatal form returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(xmlMsg.CreateProfibusChannel(channel, channelType, version, address, text));
        return text;
    }
    // This kind of document carries no protection flag, so writing it leaves a single tag entry.
    CComBSTR BasicDocument()
    {
        CComBSTR text;
        EXPECT_TRUE(xmlMsg.CreateBasicChannel(FDTBasicChannel(L"Pump B", L"Channel_2"),
                                              VersionInformationElement(L"Channel", L"Maker", L"1", L"2026"), text));
        return text;
    }

    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    CStatemachine machine;
    FixedProperties properties;
    RecordingTexts texts;
    RecordingMarshalledParameter marshalledParameter;
    RecordingProcessParameter processParameter;
    // The channels are declared after the objects whose addresses they receive, so they are
    // released first when the fixture is torn down.
    CComPtr<CFDTMarshalledChannel> marshalled{new CFDTMarshalledChannel};
    CComPtr<CFDTProcessChannel> process{new CFDTProcessChannel};
};

TEST_F(ParameterChannels, PathAndDocumentOfTheParameterObject)
{
    BSTR path = nullptr;
    ASSERT_EQ(S_OK, marshalled->GetChannelPath(&path));
    // System tag, slash, channel name: "KPX_1" and "Module 3 Channel 1" are joined here. The
    // caller owns the returned string and frees it.
    EXPECT_EQ(std::wstring(L"KPX_1/Module 3 Channel 1"), path);
    SysFreeString(path);

    CComBSTR stale(L"stale");
    // Only borrows the string that stale owns. The non-null start value shows that the failing
    // call writes null, and the overwritten pointer leaks nothing.
    BSTR document = stale;
    EXPECT_EQ(E_NOTIMPL, marshalled->GetChannelParameters(nullptr, CComBSTR(FDT_PROTOCOL_HART), &document));
    EXPECT_EQ(nullptr, document);
    marshalledParameter.document_ = L"<FDT/>";
    // A document is available by now, so the malformed protocol id alone must cause the refusal.
    EXPECT_EQ(E_NOTIMPL, marshalled->GetChannelParameters(nullptr, CComBSTR(L"no guid"), &document));
    ASSERT_EQ(S_OK, marshalled->GetChannelParameters(nullptr, CComBSTR(FDT_PROTOCOL_HART), &document));
    EXPECT_EQ(std::wstring(L"<FDT/>"), document);
    SysFreeString(document);
    EXPECT_EQ(E_POINTER, marshalled->GetChannelParameters(nullptr, CComBSTR(FDT_PROTOCOL_HART), nullptr));
}

TEST_F(ParameterChannels, WrittenDocumentsGiveFlagThenTagOrOnlyTheTag)
{
    // Starts as false, so the true expected below has to be written by the call.
    VARIANT_BOOL result = VARIANT_FALSE;
    // Any protocol id: the document decides.
    ASSERT_EQ(S_OK,
              marshalled->SetChannelParameters(nullptr, CComBSTR(FDT_PROTOCOL_HART), ProfibusDocument(1), &result));
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ((std::vector<std::wstring>{L"protected", L"tag Pump A"}), marshalledParameter.calls);

    // "x" is no GUID, yet the write succeeds: unlike reading, writing goes by the document and not
    // by the protocol id.
    ASSERT_EQ(S_OK, process->SetChannelParameters(nullptr, CComBSTR(L"x"), ProfibusDocument(0), &result));
    ASSERT_EQ(S_OK, process->SetChannelParameters(nullptr, CComBSTR(L"x"), BasicDocument(), &result));
    // The first write gives flag and tag, the second only its tag, which makes three entries for
    // two documents.
    EXPECT_EQ((std::vector<std::wstring>{L"unprotected", L"tag Pump A", L"tag Pump B"}), processParameter.calls);

    // Preset to true so that false must come from the call. An unreadable document still answers
    // S_OK; the failure shows in the result and in the one reported text id.
    result = VARIANT_TRUE;
    ASSERT_EQ(S_OK, process->SetChannelParameters(nullptr, CComBSTR(L"x"), CComBSTR(L"<FDT/>"), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ(std::vector<LONG>{TextSettingParametersFailed}, texts.sent);
    // Still the three entries from before: the unreadable document changed nothing in the
    // parameter object.
    EXPECT_EQ(3u, processParameter.calls.size());
    // The document is readable, so the null result pointer is the only possible reason for the
    // error.
    EXPECT_EQ(E_INVALIDARG, process->SetChannelParameters(nullptr, CComBSTR(L"x"), BasicDocument(), nullptr));
}

TEST_F(ParameterChannels, RefusedOrUninitialisedChannelsWriteFalseAndNull)
{
    CStatemachine fresh;  // state 0 refuses the channel operations
    CComPtr<CFDTProcessChannel> refused(new CFDTProcessChannel);
    refused->Initialize(&processParameter, &properties, &fresh, &xmlMsg, &texts);
    // Initialize is not called on this one, so it has no state machine, parameter object or texts
    // to work with.
    CComPtr<CFDTProcessChannel> withoutContext(new CFDTProcessChannel);
    for (CFDTProcessChannel* channel : {refused.Get(), withoutContext.Get()}) {
        BSTR text = SysAllocString(L"stale");
        // The calls overwrite text with null and do not free it, so the allocation is kept here
        // for the second call and for the final SysFreeString.
        BSTR original = text;
        EXPECT_EQ(S_OK, channel->GetChannelPath(&text));
        EXPECT_EQ(nullptr, text);
        text = original;
        EXPECT_EQ(S_OK, channel->GetChannelParameters(nullptr, CComBSTR(FDT_PROTOCOL_HART), &text));
        EXPECT_EQ(nullptr, text);
        SysFreeString(original);
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(S_OK, channel->SetChannelParameters(nullptr, CComBSTR(L"x"), BasicDocument(), &result));
        EXPECT_EQ(VARIANT_FALSE, result);
    }
    // Only the refused channel was given this parameter object; its empty list shows that the
    // state machine stopped the write before it got there.
    EXPECT_TRUE(processParameter.calls.empty());
}

// A channel made through its class object answers IMarshal from its own
// marshaler; the ones the DTM builds directly have none.
template <class Channel>
void ExpectMarshalerOnlyThroughTheClassObject()
{
    CComPtr<IFdtChannel> made;
    ASSERT_EQ(S_OK, Channel::CreateObject(nullptr, IFdtChannel::iid, reinterpret_cast<void**>(&made)));
    CComPtr<IMarshal> marshal;
    EXPECT_EQ(S_OK, made->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)));
    ASSERT_TRUE(marshal);
    CComPtr<IUnknown> fromMarshal;
    CComPtr<IUnknown> identity;
    marshal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromMarshal));
    made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    // COM requires one IUnknown pointer per object. The aggregated marshaler must therefore pass
    // the query on to the channel and not answer with an identity of its own.
    EXPECT_EQ(identity.p, fromMarshal.p) << "the marshaler answers for the channel";

    // Made with plain new, bypassing CreateObject, so the query for IMarshal has to fail.
    CComPtr<Channel> direct(new Channel);
    CComPtr<IMarshal> none;
    EXPECT_EQ(E_NOINTERFACE, direct->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&none)));
    EXPECT_EQ(nullptr, none.p);
}

TEST(ParameterChannelObjects, ClassObjectInstancesAggregateTheFreeThreadedMarshaler)
{
    ExpectMarshalerOnlyThroughTheClassObject<CFDTMarshalledChannel>();
    ExpectMarshalerOnlyThroughTheClassObject<CFDTProcessChannel>();
}

}  // namespace
