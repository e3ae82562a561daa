// The DTM's channel collection as the frame reads it, while the DTM adds
// and removes channels.
#include "dtmcore/CFdtChannelCollection.h"
#include "platform/com/CComVariant.h"
#include "platform/com/EnumVariant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// A channel that knows only its text.
class FakeChannel final : public zv7::com::ComObject<FakeChannel, zv7::com::DispatchImpl<IFdtChannel>> {
public:
    explicit FakeChannel(std::wstring text) : text(std::move(text)) { }
    HRESULT GetChannelPath(BSTR* path) override
    {
        *path = SysAllocString(text.c_str());
        return S_OK;
    }
    // The collection tests identify a channel by its path alone, so the document methods just
    // decline.
    HRESULT GetChannelParameters(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT SetChannelParameters(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    const std::wstring text;
};

std::wstring TextOf(IFdtChannel* channel)
{
    if (!channel)
        return L"<none>";
    BSTR path = nullptr;
    channel->GetChannelPath(&path);
    std::wstring text(path);
    SysFreeString(path);
    return text;
}

// One row of the lookup table: the index handed in, the expected HRESULT and the path of the
// channel that should come back.
struct Lookup {
    CComVariant index;
    HRESULT expected;
    std::wstring channel;
};

class ChannelCollection : public ::testing::Test {
protected:
    ChannelCollection()
    {
        for (const wchar_t* text : {L"Slot 01", L"Slot 02", L"Slot 03"}) {
            CComPtr<FakeChannel> channel(new FakeChannel(text));
            // The path equals the text the channel is added under, so reading the path back tells
            // which entry a lookup found.
            EXPECT_TRUE(collection->Add(channel, CComBSTR(text)));
        }
    }
    // Takes the index by value because get_Item wants the address of a variant. The HRESULT is
    // optional, for callers that care only about the channel found.
    std::wstring Item(CComVariant index, HRESULT* answer = nullptr)
    {
        CComPtr<IFdtChannel> channel;
        const HRESULT hr = collection->get_Item(&index, &channel);
        if (answer)
            *answer = hr;
        return TextOf(channel);
    }

    CComPtr<CFdtChannelCollection> collection{new CFdtChannelCollection};
};

TEST_F(ChannelCollection, ItemsByNumberAndByText)
{
    // Numbers count from 1, so 0, -1 and 4 fail with three channels. Texts are matched with their
    // case, and L"1" is looked up as a text and not as position 1. The double 2.0 is accepted as
    // position 2.
    const Lookup lookups[] = {
        {CComVariant(1), S_OK, L"Slot 01"},           {CComVariant(3), S_OK, L"Slot 03"},
        {CComVariant(0), E_FAIL, L"<none>"},          {CComVariant(-1), E_FAIL, L"<none>"},
        {CComVariant(4), E_FAIL, L"<none>"},          {CComVariant(L"Slot 02"), S_OK, L"Slot 02"},
        {CComVariant(L"slot 02"), E_FAIL, L"<none>"}, {CComVariant(L"1"), E_FAIL, L"<none>"},
        {CComVariant(2.0), S_OK, L"Slot 02"},
    };
    for (const auto& lookup : lookups) {
        // Starts with a code that no row expects, so a match has to come from the call.
        HRESULT answer = S_FALSE;
        EXPECT_EQ(lookup.channel, Item(lookup.index, &answer)) << lookup.channel;
        EXPECT_EQ(lookup.expected, answer) << lookup.channel;
    }
    // A text by reference counts as the text.
    CComBSTR text(L"Slot 03");
    VARIANT byReference;
    VariantInit(&byReference);
    // The variant only points at the string inside text and owns nothing, so it needs no
    // VariantClear.
    byReference.vt = VT_BSTR | VT_BYREF;
    byReference.pbstrVal = &text.m_str;
    CComPtr<IFdtChannel> channel;
    EXPECT_EQ(S_OK, collection->get_Item(&byReference, &channel));
    EXPECT_EQ(L"Slot 03", TextOf(channel));

    EXPECT_EQ(E_INVALIDARG, collection->get_Item(nullptr, &channel));
    EXPECT_EQ(E_INVALIDARG, collection->get_Count(nullptr));
    EXPECT_EQ(E_POINTER, collection->get__NewEnum(nullptr));
}

TEST_F(ChannelCollection, AnswersItsOwnInterfaceButNotTheDispatchUnderIt)
{
    CComPtr<IFdtChannelCollection> own;
    EXPECT_EQ(S_OK, collection->QueryInterface(IFdtChannelCollection::iid, reinterpret_cast<void**>(&own)));
    // A non-null marker that is not dereferenced; finding null afterwards proves that the failing
    // query cleared the output.
    IDispatch* dispatch = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(E_NOINTERFACE, collection->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&dispatch)));
    EXPECT_EQ(nullptr, dispatch);
}

TEST_F(ChannelCollection, RemovingTheMiddleChannelMovesTheLastUpAndAnEnumeratorKeepsItsSnapshot)
{
    CComPtr<IUnknown> unknown;
    // Taken before the removals below, so it must still deliver the three original channels.
    ASSERT_EQ(S_OK, collection->get__NewEnum(&unknown));
    CComPtr<IEnumVARIANT> enumerator;
    ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)));

    EXPECT_TRUE(collection->Remove(CComBSTR(L"Slot 02")));
    EXPECT_FALSE(collection->Remove(CComBSTR(L"Slot 02")));
    EXPECT_FALSE(collection->Remove(CComBSTR(L"Slot 09")));
    LONG count = 0;
    collection->get_Count(&count);
    EXPECT_EQ(2, count);
    // Removing the second of 01, 02, 03 leaves 01, 03, so position 2 now yields "Slot 03". The
    // lookup by text must follow that move as well.
    EXPECT_EQ(L"Slot 03", Item(CComVariant(2)));
    EXPECT_EQ(L"Slot 03", Item(CComVariant(L"Slot 03")));

    std::vector<std::wstring> seen;
    VARIANT item;
    VariantInit(&item);
    while (enumerator->Next(1, &item, nullptr) == S_OK) {
        CComPtr<IFdtChannel> channel;
        item.pdispVal->QueryInterface(IID_IFdtChannel, reinterpret_cast<void**>(&channel));
        seen.push_back(TextOf(channel));
        // Releases the reference held by the variant before Next fills it again.
        VariantClear(&item);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"Slot 01", L"Slot 02", L"Slot 03"}), seen);
}

TEST_F(ChannelCollection, SecondAddOfATextLeavesTheFirstChannelCountedButUnnamed)
{
    CComPtr<FakeChannel> again(new FakeChannel(L"Slot 01 again"));
    // The count goes from 3 to 4 and the text now leads to the new channel; the first one stays
    // reachable by position 1 only.
    EXPECT_TRUE(collection->Add(again, CComBSTR(L"Slot 01")));
    // A null channel is refused and does not add to the count.
    EXPECT_FALSE(collection->Add(nullptr, CComBSTR(L"Slot 05")));
    LONG count = 0;
    collection->get_Count(&count);
    EXPECT_EQ(4, count);
    EXPECT_EQ(L"Slot 01 again", Item(CComVariant(L"Slot 01")));
    EXPECT_EQ(L"Slot 01", Item(CComVariant(1)));
}

TEST_F(ChannelCollection, FrameReadsWhileTheDtmRebuildsItsChannels)
{
    std::atomic<bool> done{false};
    std::atomic<bool> reading{false};
    std::thread dtm([&] {
        // Rebuild only while the frame reads, or a busy machine lets all
        // rounds pass before the first read.
        while (!reading)
            std::this_thread::yield();
        for (int round = 0; round < 500; ++round) {
            CComPtr<FakeChannel> channel(new FakeChannel(L"Slot 02"));
            // In the first round 01, 02, 03 becomes 01, 03 and then 01, 03, 02. Later rounds take
            // the last entry off and put a new one in the same place.
            collection->Remove(CComBSTR(L"Slot 02"));
            collection->Add(channel, CComBSTR(L"Slot 02"));
        }
        done = true;
    });
    size_t found = 0;
    do {
        // Set inside the loop because the writer waits for it before its first round.
        reading = true;
        LONG count = 0;
        collection->get_Count(&count);
        // The count may be out of date by the time an item is fetched, as a removal can come in
        // between. A missing item is therefore skipped and not treated as a failure.
        for (LONG position = 1; position <= count; ++position)
            if (Item(CComVariant(position)) != L"<none>")
                ++found;
        if (Item(CComVariant(L"Slot 02")) == L"Slot 02")
            ++found;
    } while (!done);
    // Must come before the locals go out of scope: the thread uses them by reference, and
    // destroying a joinable std::thread ends the program.
    dtm.join();
    EXPECT_GT(found, 0u);
    // "Slot 02" ends up last, since the first removal moved "Slot 03" to position 2 and each Add
    // appends.
    EXPECT_EQ(L"Slot 02", Item(CComVariant(3)));
}

}  // namespace
