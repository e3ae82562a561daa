#include "common/helperclass/DeferredDeletion.h"

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CCriticalSectionLock.h"

#include <utility>
#include <vector>

namespace {

struct PendingDeletion {
    const void* owner;
    void* object;
    DeferredDeletionDetail::Deleter deleter;
};

struct DeletionList {
    CCriticalSection lock;
    std::vector<PendingDeletion> objects;
};

DeletionList& List()
{
    static DeletionList list;
    return list;
}

}  // namespace

void DeferredDeletionDetail::Register(const void* owner, void* object, Deleter deleter)
{
    DeletionList& list = List();
    CCriticalSectionLock lock(&list.lock);
    list.objects.push_back({owner, object, deleter});
}

void DeleteRegisteredObjects(const void* owner)
{
    DeletionList& list = List();
    std::vector<PendingDeletion> due;
    {
        CCriticalSectionLock lock(&list.lock);
        std::vector<PendingDeletion> kept;
        for (const PendingDeletion& pending : list.objects)
            (pending.owner == owner ? due : kept).push_back(pending);
        list.objects = std::move(kept);
    }
    // The destructors run outside the lock: one that waits for a thread
    // which registers an object of its own would wait for ever under it.
    for (const PendingDeletion& pending : due) {
        if (pending.object)
            pending.deleter(pending.object);
    }
}
