// IUnknown, and the binding of an interface identifier to an interface type.
//
// An interface is a plain abstract class deriving from IUnknown (or from
// another interface) that names its identifier and its base interface:
//
//   struct IFoo : IUnknown {
//       ZV7_INTERFACE(IFoo, IUnknown, "12345678-1234-1234-1234-123456789ABC")
//       virtual HRESULT Bar(LONG x) = 0;
//   };
//
// IID_OF<IFoo> is then the identifier; CComQIPtr, the object bases and the
// QueryInterface helper below use it.
#pragma once

#include "platform/com/Guid.h"

#include <type_traits>

struct IUnknown {
    static constexpr IID iid = MakeGuid("00000000-0000-0000-C000-000000000046");
    using base_interface = void;

    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual ~IUnknown() = default;

    // Typed form: p->QueryInterface(&pFoo).
    template <class Q>
    HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(Q::iid, reinterpret_cast<void**>(pp));
    }
};
using LPUNKNOWN = IUnknown*;

#define ZV7_INTERFACE(Name, Base, text)                                                                                \
    static constexpr IID iid = MakeGuid(text);                                                                         \
    using base_interface = Base;

template <class T>
inline constexpr IID IID_OF = T::iid;

#define IID_PPV_ARGS(pp)                                                                                               \
    IID_OF<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>, reinterpret_cast<void**>(pp)

constexpr IID IID_IUnknown = IUnknown::iid;

namespace zv7::com {

// True when Itf or one of its base interfaces has the identifier riid.
template <class Itf>
constexpr bool InterfaceHasId(REFIID riid)
{
    if (Itf::iid == riid)
        return true;
    if constexpr (!std::is_void_v<typename Itf::base_interface>)
        return InterfaceHasId<typename Itf::base_interface>(riid);
    else
        return false;
}

}  // namespace zv7::com
