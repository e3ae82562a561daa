// Private to platform/win: objects reached through numbers handed out to
// callers (handles, windows). A stale or foreign number finds nothing
// instead of being followed; numbers are never reused.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace zv7::win::detail {

template <typename T>
class ObjectTable {
public:
    ObjectTable(std::uintptr_t first, std::uintptr_t step) : m_next(first), m_step(step) { }

    std::uintptr_t Insert(std::shared_ptr<T> object)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const std::uintptr_t number = m_next;
        m_next += m_step;
        m_objects.emplace(number, std::move(object));
        return number;
    }

    std::shared_ptr<T> Find(std::uintptr_t number) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_objects.find(number);
        return it == m_objects.end() ? nullptr : it->second;
    }

    // Gives the removed object (null when there was none), so that the caller
    // destroys it outside the table's lock.
    std::shared_ptr<T> Remove(std::uintptr_t number)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_objects.find(number);
        if (it == m_objects.end()) {
            return nullptr;
        }
        std::shared_ptr<T> removed = std::move(it->second);
        m_objects.erase(it);
        return removed;
    }

private:
    mutable std::mutex m_lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<T>> m_objects;
    std::uintptr_t m_next;
    const std::uintptr_t m_step;
};

}  // namespace zv7::win::detail
