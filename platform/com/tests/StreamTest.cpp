// IStream on memory: read, write, seek and stat as persistence uses them.
#include "platform/com/CComPtr.h"
#include "platform/com/Persist.h"

#include <gtest/gtest.h>

namespace {

// Seek takes its offset by value in this union. The value must be signed, because the tests below
// also move backwards.
LARGE_INTEGER Offset(LONGLONG v)
{
    LARGE_INTEGER li;
    li.QuadPart = v;
    return li;
}

// A null handle lets the stream allocate its own memory, and TRUE has it free that memory with the
// last release. The check is an EXPECT because an ASSERT needs a function that returns void.
CComPtr<IStream> NewStream()
{
    CComPtr<IStream> s;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    return s;
}

TEST(MemoryStream, WriteThenReadBackAfterSeekToStart)
{
    CComPtr<IStream> s = NewStream();
    const DWORD version = 0x02000000;  // a 4-byte stream version, little-endian
    ULONG written = 0;
    ASSERT_EQ(s->Write(&version, 4, &written), S_OK);
    EXPECT_EQ(written, 4u);
    ASSERT_EQ(s->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
    BYTE raw[4] = {};
    ULONG read = 0;
    ASSERT_EQ(s->Read(raw, 4, &read), S_OK);
    EXPECT_EQ(read, 4u);
    // Little-endian order puts the lowest byte first, so the 02 at the top of 0x02000000 comes
    // last.
    const BYTE expected[4] = {0x00, 0x00, 0x00, 0x02};
    EXPECT_EQ(std::memcmp(raw, expected, 4), 0);
}

TEST(MemoryStream, ReadAtTheEndGivesFewerBytesAndSOk)
{
    CComPtr<IStream> s = NewStream();
    s->Write("abc", 3, nullptr);
    // From position 1 of three bytes two are left, so a request for ten yields "bc" and a count of
    // 2.
    s->Seek(Offset(1), STREAM_SEEK_SET, nullptr);
    char buf[10] = {};
    ULONG read = 0;
    EXPECT_EQ(s->Read(buf, 10, &read), S_OK);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(std::string(buf, 2), "bc");
    // Even with nothing left the result is S_OK. A reader must look at the count, not the HRESULT,
    // to notice the end.
    EXPECT_EQ(s->Read(buf, 10, &read), S_OK);
    EXPECT_EQ(read, 0u);
}

TEST(MemoryStream, SeekFromEachOriginReportsThePosition)
{
    CComPtr<IStream> s = NewStream();
    s->Write("0123456789", 10, nullptr);
    ULARGE_INTEGER pos;
    // Ten bytes with an offset of -3 from the end give 7; the next step of -2 from there gives 5.
    ASSERT_EQ(s->Seek(Offset(-3), STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 7u);
    ASSERT_EQ(s->Seek(Offset(-2), STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 5u);
    // A move by zero from the current position changes nothing and is the way to ask where the
    // stream stands.
    ASSERT_EQ(s->Seek(Offset(0), STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 5u);
    // 5 - 6 would land at -1, before the start. The origin 7 on the next line is none of the three
    // defined origins.
    EXPECT_EQ(s->Seek(Offset(-6), STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Seek(Offset(0), 7, &pos), STG_E_INVALIDFUNCTION);
}

TEST(MemoryStream, WritingBeyondTheEndFillsWithZeros)
{
    CComPtr<IStream> s = NewStream();
    s->Seek(Offset(4), STREAM_SEEK_SET, nullptr);
    s->Write("x", 1, nullptr);
    std::string bytes;
    ASSERT_TRUE(zv7::com::GetMemoryStreamBytes(s, bytes));
    // The length is given because a std::string built from the pointer alone would stop at the
    // first zero byte.
    EXPECT_EQ(bytes, std::string("\0\0\0\0x", 5));
}

TEST(MemoryStream, StatGivesTheSize)
{
    CComPtr<IStream> s = NewStream();
    s->Write("hello", 5, nullptr);
    STATSTG st;
    // Without this flag Stat may allocate a name, which the caller would have to free.
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(st.cbSize.QuadPart, 5u);
    EXPECT_EQ(st.pwcsName, nullptr);
    ULARGE_INTEGER size;
    size.QuadPart = 2;
    ASSERT_EQ(s->SetSize(size), S_OK);
    s->Stat(&st, STATFLAG_NONAME);
    EXPECT_EQ(st.cbSize.QuadPart, 2u);
}

TEST(MemoryStream, CloneSharesBytesWithItsOwnPosition)
{
    CComPtr<IStream> s = NewStream();
    s->Write("abcd", 4, nullptr);
    CComPtr<IStream> clone;
    ASSERT_EQ(s->Clone(&clone), S_OK);
    ULARGE_INTEGER pos;
    // A clone starts where its source stands, here at 4 after the write, and not at 0.
    clone->Seek(Offset(0), STREAM_SEEK_CUR, &pos);
    EXPECT_EQ(pos.QuadPart, 4u);
    clone->Seek(Offset(0), STREAM_SEEK_SET, nullptr);
    char c;
    clone->Read(&c, 1, nullptr);
    EXPECT_EQ(c, 'a');
    // The clone's seek and read did not move this stream, so it still stands at 4 and the write
    // appends. The clone then sees five bytes.
    s->Write("e", 1, nullptr);
    STATSTG st;
    clone->Stat(&st, STATFLAG_NONAME);
    EXPECT_EQ(st.cbSize.QuadPart, 5u);
}

TEST(MemoryStream, CopyToMovesBytesFromThePosition)
{
    CComPtr<IStream> s = NewStream();
    s->Write("abcdef", 6, nullptr);
    s->Seek(Offset(2), STREAM_SEEK_SET, nullptr);
    CComPtr<IStream> target = NewStream();
    ULARGE_INTEGER cb, read, written;
    cb.QuadPart = 3;
    ASSERT_EQ(s->CopyTo(target, cb, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 3u);
    EXPECT_EQ(written.QuadPart, 3u);
    std::string bytes;
    zv7::com::GetMemoryStreamBytes(target, bytes);
    EXPECT_EQ(bytes, "cde");
}

TEST(MemoryStream, AnswersItsInterfaces)
{
    CComPtr<IStream> s = NewStream();
    CComQIPtr<ISequentialStream> seq(s);
    EXPECT_TRUE(seq);
    // The smart pointer queries for the interface as it is built and stays null when the object
    // refuses it.
    CComQIPtr<IPersist> none(s);
    EXPECT_FALSE(none);
    CComPtr<IStream> adopted;
    EXPECT_EQ(CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(1), TRUE, &adopted), E_INVALIDARG);
}

TEST(MemoryStream, CreatedFromBytesStartsAtZero)
{
    CComPtr<IStream> s;
    ASSERT_EQ(zv7::com::CreateMemoryStream("xyz", 3, &s), S_OK);
    // No seek comes before the read: a stream created from bytes is ready to read, while one
    // filled through Write stands behind its data.
    char buf[3];
    ULONG read;
    s->Read(buf, 3, &read);
    EXPECT_EQ(std::string(buf, read), "xyz");
}

}  // namespace
