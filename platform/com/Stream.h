// IStream: the byte stream that objects persist themselves into, and a
// stream on memory (CreateStreamOnHGlobal).
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

#include <string>

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

enum STREAM_SEEK : DWORD {
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2,
};

enum STGTY : DWORD {
    STGTY_STORAGE = 1,
    STGTY_STREAM = 2,
    STGTY_LOCKBYTES = 3,
    STGTY_PROPERTY = 4,
};

enum STATFLAG : DWORD {
    STATFLAG_DEFAULT = 0,
    STATFLAG_NONAME = 1,
};

enum STGC : DWORD {
    STGC_DEFAULT = 0,
};

struct STATSTG {
    LPOLESTR pwcsName;  // allocated with CoTaskMemAlloc, or null
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

struct ISequentialStream : IUnknown {
    ZV7_INTERFACE(ISequentialStream, IUnknown, "0C733A30-2A1C-11CE-ADE5-00AA0044773D")
    // Reads up to cb bytes; *read (optional) gets the count. Short reads at the end are S_OK.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* read) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* written) = 0;
};

struct IStream : ISequentialStream {
    ZV7_INTERFACE(IStream, ISequentialStream, "0000000C-0000-0000-C000-000000000046")
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD statFlag) = 0;
    virtual HRESULT Clone(IStream** stream) = 0;
};
using LPSTREAM = IStream*;
constexpr IID IID_ISequentialStream = ISequentialStream::iid;
constexpr IID IID_IStream = IStream::iid;

using HGLOBAL = void*;

// A new stream on a growable memory block, position 0, size 0. hGlobal
// must be null (existing memory blocks are not adopted); deleteOnRelease
// is accepted and has no further meaning. Seek before the start answers
// STG_E_INVALIDFUNCTION; seeking beyond the end is allowed and a write
// there fills the gap with zeros. Clone shares the bytes, with its own
// position; LockRegion answers STG_E_INVALIDFUNCTION.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL deleteOnRelease, IStream** stream);

namespace zv7::com {

// A memory stream holding a copy of the given bytes, position 0.
HRESULT CreateMemoryStream(const void* data, std::size_t size, IStream** stream);
// The whole content of a stream made by CreateStreamOnHGlobal / CreateMemoryStream
// (independent of its position); false for other streams.
bool GetMemoryStreamBytes(IStream* stream, std::string& bytes);

}  // namespace zv7::com
