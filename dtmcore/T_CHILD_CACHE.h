// What the central module's I/O-module children last told it, per slot:
// their bus-master configuration bytes, register and coil ranges,
// parameter and configuration blocks and module label. The central
// module's data set owns one and invalidates a slot when that slot's child
// changes or goes; the child handler fills it. Each entry counts only while
// its slot's flag in that area is 1.
//
// Upload, label print and exports may ask for the same slot from different
// threads, so one lock guards every flag and entry. Nobody holds it while a
// child is called: readers copy out, the handler copies in after the child
// answered.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CCriticalSectionLock.h"
#include "dtmcore/ZV7DataSetRecords.h"
#include "hwdb/HWDBRecords.h"

struct T_CHILD_CACHE {
    static constexpr ULONG Slots = 16;

    template <class T>
    struct T_AREA {
        // Index slot - 1.
        BYTE valid[Slots] = {};
        T entries[Slots];
    };

    CCriticalSection lock;
    T_AREA<T_ZV7_BMCP_MODULE> bmcp;
    T_AREA<T_REGISTER_COIL_PAIR> registerCoilRanges;
    T_AREA<T_PARAMETER_BLOCK> parameterBlock;
    T_AREA<T_CONFIG_BLOCK> configBlock;
    // Stored also when the child answered a label that is not valid.
    T_AREA<T_MODUL_LABEL> label;

    // Clears the five flags of slot index + 1; an index of 16 or more does nothing.
    void Invalidate(ULONG slotIndex)
    {
        if (slotIndex >= Slots)
            return;
        CCriticalSectionLock guard(&lock);
        bmcp.valid[slotIndex] = 0;
        registerCoilRanges.valid[slotIndex] = 0;
        parameterBlock.valid[slotIndex] = 0;
        configBlock.valid[slotIndex] = 0;
        label.valid[slotIndex] = 0;
    }
    void InvalidateAll()
    {
        for (ULONG index = 0; index < Slots; ++index)
            Invalidate(index);
    }

    // A copy of slot's entry while it is valid; false (out untouched)
    // otherwise and for a slot outside 1 to 16.
    template <class T>
    bool Fetch(const T_AREA<T>& area, ULONG slot, T* entry)
    {
        if (slot < 1 || slot > Slots || !entry)
            return false;
        CCriticalSectionLock guard(&lock);
        if (area.valid[slot - 1] != 1)
            return false;
        *entry = area.entries[slot - 1];
        return true;
    }
    // Keeps the entry of a slot 1 to 16 and marks it valid; other slots are never kept.
    template <class T>
    void Store(T_AREA<T>& area, ULONG slot, const T& entry)
    {
        if (slot < 1 || slot > Slots)
            return;
        CCriticalSectionLock guard(&lock);
        area.entries[slot - 1] = entry;
        area.valid[slot - 1] = 1;
    }
};
