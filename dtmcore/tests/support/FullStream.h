// A stream on a medium that fills up: it takes the first `capacity` bytes
// written and refuses the rest, as a full disk does.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/com/Stream.h"

#include <algorithm>
#include <string>

namespace dtmcore_test {

// Counts what it accepts against a fixed capacity, so code that saves to a stream can be driven
// into a write failure at a chosen byte. Write keeps the accepted bytes in m_bytes, whose size is
// the fill level; no method hands them back.
class FullStream final : public zv7::com::ComObject<FullStream, IStream> {
public:
    explicit FullStream(ULONG capacity) : m_capacity(capacity) { }

    HRESULT Read(void*, ULONG, ULONG* read) override
    {
        // Zero bytes with S_OK reads as end of stream.
        if (read)
            *read = 0;
        return S_OK;
    }
    HRESULT Write(const void* data, ULONG size, ULONG* written) override
    {
        const ULONG room = m_capacity - static_cast<ULONG>(std::min<std::size_t>(m_bytes.size(), m_capacity));
        // With capacity 10 and 8 bytes stored, a write of 5 has room 2: two bytes are kept,
        // written becomes 2 and the call returns E_FAIL.
        const ULONG taken = std::min(room, size);
        m_bytes.append(static_cast<const char*>(data), taken);
        if (written)
            *written = taken;
        return taken == size ? S_OK : E_FAIL;
    }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    ULONG m_capacity;
    std::string m_bytes;
};

}  // namespace dtmcore_test
