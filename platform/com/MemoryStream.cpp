/*
 * Implements IStream over a byte string in memory. Each stream object has its own position and
 * shares the bytes with its clones through one reference-counted Buffer, whose mutex is held both
 * for the bytes and for the positions. A seek may leave the position past the end: a read there
 * yields nothing, and a write fills the gap with zeros. The free functions at the end create such
 * streams and copy their whole contents back out.
 */
#include "platform/com/ComObject.h"
#include "platform/com/Stream.h"

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The bytes of a memory stream, shared by its clones.
struct Buffer {
    // Guards the bytes and also the m_position of the streams on this buffer. It is not recursive,
    // so no method may call another locking method, or a foreign stream, while holding it.
    std::mutex mutex;
    std::string bytes;
};

// IStream on memory. Not limited to 4 GB positions, but reads and writes
// move at most ULONG bytes per call.
class CMemoryStream final : public zv7::com::ComObject<CMemoryStream, IStream> {
public:
    [[maybe_unused]] static constexpr bool aggregatable = false;
    [[maybe_unused]] static constexpr bool counts_module_lock = false;

    explicit CMemoryStream(std::shared_ptr<Buffer> buffer) : m_buffer(std::move(buffer)) { }

    HRESULT Read(void* pv, ULONG cb, ULONG* read) override
    {
        // Cleared before the pointer check, so the caller reads a count of 0 even when the call
        // fails.
        if (read)
            *read = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_buffer->mutex);
        const std::string& b = m_buffer->bytes;
        ULONG n = 0;
        // Also keeps the unsigned subtraction below from wrapping when the position lies past the
        // end.
        if (m_position < b.size()) {
            const ULONGLONG left = b.size() - m_position;
            // With 10 bytes, position 8 and cb 5, left is 2, so 2 bytes are copied and the
            // position becomes 10.
            n = static_cast<ULONG>(left < cb ? left : cb);
            std::memcpy(pv, b.data() + m_position, n);
            m_position += n;
        }
        if (read)
            *read = n;
        // A short read, even one of 0 bytes, is still S_OK; callers find the end by comparing
        // *read with what they asked for.
        return S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_buffer->mutex);
        std::string& b = m_buffer->bytes;
        try {
            // A write of 0 bytes past the end must not grow the stream, so the resize is skipped
            // for it.
            if (cb) {
                // Grows only when the write passes the end. With 3 bytes, position 5 and cb 2, the
                // size becomes 7 and bytes 3 and 4 are zero.
                if (b.size() < m_position + cb)
                    b.resize(m_position + cb, '\0');
                std::memcpy(b.data() + m_position, pv, cb);
            }
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        // Reached only after the copy, so a failed allocation leaves the position where it was.
        m_position += cb;
        if (written)
            *written = cb;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        std::lock_guard lock(m_buffer->mutex);
        LONGLONG base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(m_position); break;
        case STREAM_SEEK_END: base = static_cast<LONGLONG>(m_buffer->bytes.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        const LONGLONG target = base + move.QuadPart;
        // A target before the start is refused with the position unchanged; one past the end is
        // accepted and the bytes do not grow until a write.
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        m_position = static_cast<ULONGLONG>(target);
        if (newPosition)
            newPosition->QuadPart = m_position;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER newSize) override
    {
        std::lock_guard lock(m_buffer->mutex);
        if (newSize.QuadPart > std::numeric_limits<std::uint32_t>::max())
            return STG_E_MEDIUMFULL;
        try {
            // Shrinking drops the tail for the clones too, and growing adds zeros. No position is
            // adjusted, so one may now lie past the end.
            m_buffer->bytes.resize(newSize.QuadPart, '\0');
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
    {
        if (read)
            read->QuadPart = 0;
        if (written)
            written->QuadPart = 0;
        if (!target)
            return STG_E_INVALIDPOINTER;
        // The bytes go through a copy so that the lock is released before the target is called.
        // The target may be a clone on the same buffer, and its Write would then block forever on
        // this mutex.
        std::string chunk;
        {
            std::lock_guard lock(m_buffer->mutex);
            const std::string& b = m_buffer->bytes;
            if (m_position < b.size()) {
                const ULONGLONG left = b.size() - m_position;
                const ULONGLONG n = left < cb.QuadPart ? left : cb.QuadPart;
                chunk.assign(b.data() + m_position, n);
                m_position += n;
            }
        }
        if (read)
            read->QuadPart = chunk.size();
        ULONG done = 0;
        HRESULT hr = target->Write(chunk.data(), static_cast<ULONG>(chunk.size()), &done);
        if (written)
            written->QuadPart = done;
        return hr;
    }

    // Writes change the shared buffer at once, so Commit has nothing to flush and Revert undoes
    // nothing.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        std::memset(stat, 0, sizeof(*stat));
        stat->type = STGTY_STREAM;
        std::lock_guard lock(m_buffer->mutex);
        stat->cbSize.QuadPart = m_buffer->bytes.size();
        stat->grfMode = 0x00000002;  // STGM_READWRITE
        return S_OK;
    }

    HRESULT Clone(IStream** stream) override
    {
        if (!stream)
            return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        // The clone shares the buffer, not a copy of it: later writes through either stream are
        // seen by both.
        auto* clone = new (std::nothrow) CMemoryStream(m_buffer);
        if (!clone)
            return E_OUTOFMEMORY;
        {
            std::lock_guard lock(m_buffer->mutex);
            // The clone starts at the current position; from then on the two move independently.
            clone->m_position = m_position;
        }
        clone->AddRef();
        *stream = clone;
        return S_OK;
    }

    std::string Bytes()
    {
        std::lock_guard lock(m_buffer->mutex);
        return m_buffer->bytes;
    }

private:
    std::shared_ptr<Buffer> m_buffer;
    ULONGLONG m_position = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL, IStream** stream)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    // Only a null handle is supported, which gives an empty stream; a caller's own memory block is
    // refused.
    if (hGlobal)
        return E_INVALIDARG;
    return zv7::com::CreateMemoryStream(nullptr, 0, stream);
}

namespace zv7::com {

HRESULT CreateMemoryStream(const void* data, std::size_t size, IStream** stream)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    try {
        auto buffer = std::make_shared<Buffer>();
        // With size 0 data is not touched, so it may be null.
        if (size)
            buffer->bytes.assign(static_cast<const char*>(data), size);
        auto* s = new CMemoryStream(std::move(buffer));
        s->AddRef();
        *stream = s;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

bool GetMemoryStreamBytes(IStream* stream, std::string& bytes)
{
    if (!stream)
        return false;
    // Recognises only streams of this class; another IStream implementation gives false and leaves
    // bytes unchanged.
    auto* self = dynamic_cast<CMemoryStream*>(stream);
    if (!self)
        return false;
    // A copy of everything from the first byte, wherever the position stands, and without moving
    // it.
    bytes = self->Bytes();
    return true;
}

}  // namespace zv7::com
