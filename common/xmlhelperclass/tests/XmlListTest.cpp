// The first/next walk of the element lists with which documents hand over
// their repeated entries.
#include <gtest/gtest.h>

#include "common/xmlhelperclass/XmlLists.h"
#include "common/xmlhelperclass/XmlValueCopy.h"

namespace {

// The entries keep the order of the braces, which the walks below rely on.
XmlDtmVariableList ListOf(std::initializer_list<const wchar_t*> names)
{
    XmlDtmVariableList list;
    for (const wchar_t* name : names)
        list.Append(DtmVariableElement(name));
    return list;
}

}  // namespace

TEST(XmlList, WalkDeliversEachEntryOnceThenStaysAtTheEnd)
{
    XmlDtmVariableList list = ListOf({L"a", L"b", L"c"});
    DtmVariableElement entry;
    std::wstring walked;
    // Mode 0 asks for the first entry and mode 1 for the next; the loop switches to 1 after the
    // first delivery and ends at the first false.
    for (int mode = 0; list.GetEntry(mode, &entry); mode = 1)
        walked += entry.GetName().ToWString();
    EXPECT_EQ(walked, L"abc");
    // A further call past the end must fail again and not wrap round to the first entry.
    EXPECT_FALSE(list.GetEntry(1, &entry));
    EXPECT_EQ(entry.GetName().ToWString(), L"c");  // the end leaves the entry as it was

    ASSERT_TRUE(list.GetEntry(0, &entry));
    EXPECT_EQ(entry.GetName().ToWString(), L"a");
}

TEST(XmlList, EmptyListsAndUnknownModesDeliverNothing)
{
    XmlDtmVariableList empty;
    // The entry starts with a known name so that a write by a failing call would show.
    DtmVariableElement entry(L"kept");
    EXPECT_FALSE(empty.GetEntry(0, &entry));
    EXPECT_FALSE(empty.GetEntry(1, &entry));
    EXPECT_EQ(entry.GetName().ToWString(), L"kept");

    XmlDtmVariableList list = ListOf({L"a", L"b"});
    ASSERT_TRUE(list.GetEntry(0, &entry));
    // Modes other than 0 and 1 are refused between the first and the second entry. Had either call
    // advanced the cursor, the next step would miss "b".
    EXPECT_FALSE(list.GetEntry(2, &entry));
    EXPECT_FALSE(list.GetEntry(-1, &entry));
    ASSERT_TRUE(list.GetEntry(1, &entry));  // the cursor did not move
    EXPECT_EQ(entry.GetName().ToWString(), L"b");
}

TEST(XmlList, AfterClearingAWalkStartsOnlyWithModeZero)
{
    XmlDtmVariableList list = ListOf({L"a"});
    DtmVariableElement entry;
    list.Clear();
    list.Append(DtmVariableElement(L"x"));
    list.Append(DtmVariableElement(L"y"));
    // Two entries are waiting, yet mode 1 delivers nothing: appending does not place the cursor,
    // only a call with mode 0 does.
    EXPECT_FALSE(list.GetEntry(1, &entry));
    ASSERT_TRUE(list.GetEntry(0, &entry));
    EXPECT_EQ(entry.GetName().ToWString(), L"x");
}

TEST(XmlList, CopiesOwnTheirEntriesAndWalkFromTheStart)
{
    XmlNameValueList source;
    T_TEXT_PAIR pair;
    pair.first = L"Tag";
    pair.second = L"KPX-1";
    source.Append(pair);
    T_TEXT_PAIR out;
    ASSERT_TRUE(source.GetEntry(0, &out));

    XmlNameValueList copy(source);
    // Emptying the source after the copy shows whether the two share storage; the copy must still
    // deliver KPX-1.
    source.Clear();
    EXPECT_FALSE(copy.GetEntry(1, &out));
    ASSERT_TRUE(copy.GetEntry(0, &out));
    EXPECT_EQ(out.second.ToWString(), L"KPX-1");

    // A channel holds a list of its own. The reference must survive both the append and the
    // delivery, and the inner list is walked with mode 0 like the outer one.
    XmlInternalChannelList channels;
    XmlInternalChannel channel;
    channel.channelReferences.Append(ChannelReferenceElement(L"ch1"));
    channels.Append(channel);
    XmlInternalChannel delivered;
    ASSERT_TRUE(channels.GetEntry(0, &delivered));
    ChannelReferenceElement reference;
    ASSERT_TRUE(delivered.channelReferences.GetEntry(0, &reference));
    // The name given to the element's constructor is found again in its first attribute.
    EXPECT_EQ(XmlTextValue(reference.attributes[0]).ToWString(), L"ch1");
}
