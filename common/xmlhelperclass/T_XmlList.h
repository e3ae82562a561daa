// Ordered list of element records (or other entries) with a first/next
// cursor, in which callers hand repeated entries to the document builders
// and the document readers return the repeated elements of a document.
#pragma once

#include <cstddef>
#include <list>

template <typename Entry>
struct T_XmlList {
    // mode of GetEntry
    static constexpr int First = 0;
    static constexpr int Next = 1;

    T_XmlList() = default;
    // A copy owns copies of the entries and is walked from mode 0, so its
    // cursor never points into the source's entries.
    T_XmlList(const T_XmlList& other) : entries(other.entries) { }
    T_XmlList& operator=(const T_XmlList& other)
    {
        if (this != &other) {
            entries = other.entries;
            cursor = entries.end();
        }
        return *this;
    }
    ~T_XmlList() = default;

    // Mode 0 delivers the first entry, mode 1 the one after the entry
    // delivered last; false at the end (then *out is left as it was), for an
    // unknown mode or a null out-pointer (the cursor stays) and when the copy
    // of the entry fails.
    bool GetEntry(int mode, Entry* out)
    {
        if ((mode != First && mode != Next) || out == nullptr)
            return false;
        if (mode == First) {
            cursor = entries.begin();
        } else {
            if (cursor == entries.end())
                return false;
            ++cursor;
        }
        if (cursor == entries.end())
            return false;
        try {
            *out = *cursor;
        } catch (...) {
            return false;
        }
        return true;
    }

    // Stores a copy at the end; the cursor stays where it is.
    void Append(const Entry& entry) { entries.push_back(entry); }

    void Clear()
    {
        entries.clear();
        cursor = entries.end();
    }

    std::size_t Count() const { return entries.size(); }
    bool IsEmpty() const { return entries.empty(); }

    std::list<Entry> entries;
    typename std::list<Entry>::iterator cursor = entries.end();
};
