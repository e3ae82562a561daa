// Objects whose deletion is put off until the running operation has ended:
// the I/O-module DTM registers what it has just taken out of a pool while a
// call on that object may still be on the stack, and the message router
// deletes them at the end of its abort operations and after delivering an
// answer. One list per module, guarded by its own re-entrant lock.
#pragma once

#include <type_traits>

namespace DeferredDeletionDetail {
using Deleter = void (*)(void*);
void Register(void* object, Deleter deleter);
}  // namespace DeferredDeletionDetail

// Appends the object; it is deleted through its virtual destructor later.
template <class T>
void RegisterObjectForDeletion(T* object)
{
    static_assert(std::has_virtual_destructor_v<T>, "deleted through its virtual destructor");
    DeferredDeletionDetail::Register(object, [](void* p) { delete static_cast<T*>(p); });
}

// Deletes every registered object, first registered first, and empties the
// list. Objects that a destructor registers meanwhile wait for the next call.
void DeleteRegisteredObjects();
