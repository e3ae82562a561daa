// The keyed pool that holds the tables of the DTMs: pending requests and
// callbacks by request GUID, client connections, channel parameters, station
// values, state-machine tables. Besides lookup by key it remembers the order
// in which keys were first added, so entries can be visited by position or
// enumerated with the pool's own cursor.
//
// Keys are ordered and matched by their less-than: CGUID by its value,
// CComBSTR texts case-sensitively (VarBstrCmp), numbers numerically.
// The pool copies values in and out; a pool of pointers never deletes or
// releases what they point to. Every operation runs under the pool's
// re-entrant lock. The cursor is one per pool: owners that need a consistent
// walk combined with changes hold a lock of their own around it.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CCriticalSectionLock.h"
#include "platform/win/WinTypes.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

template <class K, class V>
class T_Pool {
public:
    // Cursor value while no enumeration runs.
    static constexpr ULONG NoEnumeration = 0xFFFFFFFFu;

    T_Pool() = default;
    virtual ~T_Pool() = default;
    T_Pool(const T_Pool&) = delete;
    T_Pool& operator=(const T_Pool&) = delete;

    // A present key keeps its place in the insertion order and gets the new value.
    bool Add(const K& key, const V& value)
    {
        CCriticalSectionLock lock(&m_lock);
        auto found = m_entries.find(key);
        if (found != m_entries.end()) {
            found->second = value;
            return true;
        }
        m_keyOrder.push_back(key);
        try {
            m_entries.emplace(key, value);
        } catch (...) {
            m_keyOrder.pop_back();
            throw;
        }
        return true;
    }

    // The out value stays untouched when the key is absent.
    bool Get(const K& key, V* value) const
    {
        CCriticalSectionLock lock(&m_lock);
        auto found = m_entries.find(key);
        if (found == m_entries.end())
            return false;
        if (value)
            *value = found->second;
        return true;
    }

    // Never adds: false when the key is absent.
    bool Set(const K& key, const V& value)
    {
        CCriticalSectionLock lock(&m_lock);
        auto found = m_entries.find(key);
        if (found == m_entries.end())
            return false;
        found->second = value;
        return true;
    }

    // A running enumeration goes on with the entry that followed the one it
    // returned last, also when an entry it already visited is removed.
    bool Remove(const K& key)
    {
        CCriticalSectionLock lock(&m_lock);
        auto found = m_entries.find(key);
        if (found == m_entries.end())
            return false;
        auto position = FindInKeyOrder(key);
        if (position != m_keyOrder.end()) {
            const auto index = static_cast<ULONG>(position - m_keyOrder.begin());
            m_keyOrder.erase(position);
            if (m_cursor != NoEnumeration && index < m_cursor)
                --m_cursor;
        }
        if (m_cursor != NoEnumeration && m_cursor >= m_keyOrder.size())
            m_cursor = NoEnumeration;
        m_entries.erase(found);
        return true;
    }

    // Leaves the cursors alone: a continuing enumeration simply finds no more entries.
    void RemoveAll()
    {
        CCriticalSectionLock lock(&m_lock);
        m_entries.clear();
        m_keyOrder.clear();
    }

    ULONG GetCount() const
    {
        CCriticalSectionLock lock(&m_lock);
        return static_cast<ULONG>(m_keyOrder.size());
    }

    // By position in the insertion order; outputs untouched when out of range.
    bool GetAt(ULONG position, K* key, V* value) const
    {
        CCriticalSectionLock lock(&m_lock);
        if (position >= m_keyOrder.size())
            return false;
        const K& found = m_keyOrder[position];
        if (value)
            *value = m_entries.at(found);
        if (key)
            *key = found;
        return true;
    }

    // By position in ascending key order.
    bool GetAtInKeyOrder(ULONG position, K* key, V* value) const
    {
        CCriticalSectionLock lock(&m_lock);
        if (position >= m_entries.size())
            return false;
        auto entry = std::next(m_entries.begin(), position);
        CopyOut(*entry, key, value);
        return true;
    }

    // Enumeration in insertion order: next == false starts over at the first
    // entry; at the end the enumeration stops and only a restart begins anew.
    bool GetNext(bool next, K* key, V* value)
    {
        CCriticalSectionLock lock(&m_lock);
        if (!next)
            m_cursor = 0;
        if (m_cursor < m_keyOrder.size()) {
            GetAt(m_cursor, key, value);
            ++m_cursor;
            return true;
        }
        m_cursor = NoEnumeration;
        return false;
    }

    // Enumeration in ascending key order with a position of its own, independent
    // of GetNext's cursor. It continues after the key it returned last, so
    // removals during the walk skip nothing.
    bool GetNextByKey(bool next, K* key, V* value)
    {
        CCriticalSectionLock lock(&m_lock);
        typename Map::const_iterator entry;
        if (!next)
            entry = m_entries.begin();
        else if (m_lastKeyVisited)
            entry = m_entries.upper_bound(*m_lastKeyVisited);
        else
            entry = m_entries.end();
        if (entry == m_entries.end()) {
            m_lastKeyVisited.reset();
            return false;
        }
        m_lastKeyVisited = entry->first;
        CopyOut(*entry, key, value);
        return true;
    }

    // The same with references, for value types such as CComBSTR whose
    // address-of operator does not give a pointer to the object.
    bool Get(const K& key, V& value) const { return Get(key, std::addressof(value)); }
    bool GetAt(ULONG position, K& key, V& value) const
    {
        return GetAt(position, std::addressof(key), std::addressof(value));
    }
    bool GetAtInKeyOrder(ULONG position, K& key, V& value) const
    {
        return GetAtInKeyOrder(position, std::addressof(key), std::addressof(value));
    }
    bool GetNext(bool next, K& key, V& value) { return GetNext(next, std::addressof(key), std::addressof(value)); }
    bool GetNextByKey(bool next, K& key, V& value)
    {
        return GetNextByKey(next, std::addressof(key), std::addressof(value));
    }

private:
    using Map = std::map<K, V, std::less<K>>;

    typename std::vector<K>::iterator FindInKeyOrder(const K& key)
    {
        const std::less<K> less;
        return std::find_if(m_keyOrder.begin(), m_keyOrder.end(),
                            [&](const K& k) { return !less(k, key) && !less(key, k); });
    }

    static void CopyOut(const typename Map::value_type& entry, K* key, V* value)
    {
        if (value)
            *value = entry.second;
        if (key)
            *key = entry.first;
    }

    mutable CCriticalSection m_lock;
    Map m_entries;
    std::vector<K> m_keyOrder;
    ULONG m_cursor = NoEnumeration;
    std::optional<K> m_lastKeyVisited;
};
