// Objects whose deletion is put off until the running operation has ended:
// the I/O-module DTM registers what it has just taken out of a pool while a
// call on that object may still be on the stack, and the message router
// deletes them at the end of its abort operations and after delivering an
// answer. Each object is registered for an owner, the router whose delivery
// may still be inside it, and only that owner's deletion takes it: the
// routers of several modules in one process deliver on threads of their
// own, and one of them must not delete an object another one is still
// delivering to. The lists are guarded by one re-entrant lock.
#pragma once

#include <type_traits>

namespace DeferredDeletionDetail {
using Deleter = void (*)(void*);
void Register(const void* owner, void* object, Deleter deleter);
}  // namespace DeferredDeletionDetail

// Appends the object to the owner's list; it is deleted through its virtual
// destructor later.
template <class T>
void RegisterObjectForDeletion(const void* owner, T* object)
{
    static_assert(std::has_virtual_destructor_v<T>, "deleted through its virtual destructor");
    DeferredDeletionDetail::Register(owner, object, [](void* p) { delete static_cast<T*>(p); });
}

// Deletes every object registered for the owner, first registered first,
// and empties its list. Objects that a destructor registers meanwhile wait
// for the next call.
void DeleteRegisteredObjects(const void* owner);
