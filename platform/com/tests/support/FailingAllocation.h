// Replaces the program's allocation functions so that a test can make every
// allocation of one thread fail (std::bad_alloc) while a FailAllocations
// object lives on it; other threads allocate as usual. Include in exactly
// one source file of a test program.
#pragma once

#include <cstdlib>
#include <new>

namespace failing_allocation {
inline thread_local bool t_failing = false;

inline void* Allocate(std::size_t size)
{
    if (t_failing)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
}  // namespace failing_allocation

class FailAllocations {
public:
    FailAllocations() { failing_allocation::t_failing = true; }
    ~FailAllocations() { failing_allocation::t_failing = false; }
    FailAllocations(const FailAllocations&) = delete;
    FailAllocations& operator=(const FailAllocations&) = delete;
};

void* operator new(std::size_t size)
{
    return failing_allocation::Allocate(size);
}
void* operator new[](std::size_t size)
{
    return failing_allocation::Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return failing_allocation::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return failing_allocation::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
