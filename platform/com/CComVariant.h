// Owner of one VARIANT, with constructors for the types the system uses.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/com/CComError.h"
#include "platform/com/Variant.h"

#include <utility>

// Adds no fields to VARIANT, so its address can go wherever a VARIANT* is expected. Constructors
// fill raw storage; assignments must first free the value already held.
class CComVariant : public VARIANT {
public:
    CComVariant() noexcept { ::VariantInit(this); }
    ~CComVariant() { ::VariantClear(this); }
    CComVariant(const VARIANT& src)
    {
        ::VariantInit(this);
        // VariantCopy clears its target first, which is why the VariantInit above must come before
        // it.
        ThrowIfFailed(::VariantCopy(this, &src));
    }
    // The cast picks the VARIANT overload; without it the constructor would delegate to itself.
    CComVariant(const CComVariant& src) : CComVariant(static_cast<const VARIANT&>(src)) { }
    CComVariant(CComVariant&& src) noexcept
    {
        *static_cast<VARIANT*>(this) = src;
        ::VariantInit(&src);
    }
    // Null text gives a VT_BSTR holding null, not an error; only a failed allocation throws.
    CComVariant(LPCOLESTR text) { SetText(text ? ::SysAllocString(text) : nullptr, text != nullptr); }
    CComVariant(const CComBSTR& text) { SetText(text.Copy(), text.m_str != nullptr); }
    CComVariant(const char* text)
    {
        CComBSTR b(text);
        SetText(b.Detach(), text != nullptr);
    }
    // VARIANT_TRUE is -1, not 1, so the bool can't be stored directly.
    CComVariant(bool value) noexcept { Set(VT_BOOL).boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; }
    CComVariant(char value) noexcept { Set(VT_I1).cVal = value; }
    CComVariant(BYTE value) noexcept { Set(VT_UI1).bVal = value; }
    CComVariant(SHORT value) noexcept { Set(VT_I2).iVal = value; }
    CComVariant(USHORT value) noexcept { Set(VT_UI2).uiVal = value; }
    // int and LONG: VT_I4 (vt VT_ERROR gives an error code instead).
    CComVariant(int value, VARTYPE vt = VT_I4) noexcept
    {
        // A vt other than VT_ERROR or VT_INT falls back to VT_I4, so the tag always matches lVal.
        Set(vt == VT_ERROR ? VT_ERROR : (vt == VT_INT ? VT_INT : VT_I4)).lVal = value;
    }
    CComVariant(unsigned int value, VARTYPE vt = VT_UI4) noexcept
    {
        Set(vt == VT_UINT ? VT_UINT : VT_UI4).ulVal = value;
    }
    // 64-bit values (LONGLONG is long on this platform): VT_I8.
    CComVariant(LONGLONG value) noexcept { Set(VT_I8).llVal = value; }
    CComVariant(ULONGLONG value) noexcept { Set(VT_UI8).ullVal = value; }
    CComVariant(FLOAT value) noexcept { Set(VT_R4).fltVal = value; }
    CComVariant(DOUBLE value, VARTYPE vt = VT_R8) noexcept { Set(vt == VT_DATE ? VT_DATE : VT_R8).dblVal = value; }
    CComVariant(IUnknown* unk) noexcept
    {
        Set(VT_UNKNOWN).punkVal = unk;
        if (unk)
            unk->AddRef();
    }
    CComVariant(IDispatch* disp) noexcept;
    // Deep copy of the array; VT_ARRAY | its element type.
    CComVariant(const SAFEARRAY* array);

    CComVariant& operator=(const CComVariant& src)
    {
        if (this != &src)
            ThrowIfFailed(::VariantCopy(this, &src));
        return *this;
    }
    CComVariant& operator=(const VARIANT& src)
    {
        if (static_cast<VARIANT*>(this) != &src)
            ThrowIfFailed(::VariantCopy(this, &src));
        return *this;
    }
    CComVariant& operator=(CComVariant&& src) noexcept
    {
        // Without this test a self-move would clear the value and then copy the emptied object.
        if (this != &src) {
            ::VariantClear(this);
            *static_cast<VARIANT*>(this) = src;
            ::VariantInit(&src);
        }
        return *this;
    }
    // VARIANT and its descendants are excluded and use the overloads above. Other values become a
    // temporary first, so if its constructor throws, the old value is still in place.
    template <class T>
    requires(!std::is_base_of_v<VARIANT, std::remove_cvref_t<T>>) CComVariant& operator=(T&& value)
    {
        return *this = CComVariant(std::forward<T>(value));
    }

    bool operator==(const CComVariant& other) const noexcept;

    HRESULT Clear() noexcept { return ::VariantClear(this); }
    HRESULT Copy(const VARIANT* src) { return ::VariantCopy(this, src); }
    HRESULT CopyTo(BSTR* out) const;
    HRESULT CopyTo(VARIANT* out) const
    {
        if (!out)
            return E_POINTER;
        // *out must already be an initialised VARIANT, because VariantCopy frees what it holds.
        return ::VariantCopy(out, this);
    }
    HRESULT Attach(VARIANT* src) noexcept
    {
        if (!src)
            return E_INVALIDARG;
        // If the old value can't be cleared, *src is untouched and still belongs to the caller.
        HRESULT hr = ::VariantClear(this);
        if (FAILED(hr))
            return hr;
        *static_cast<VARIANT*>(this) = *src;
        // Resetting the tag is enough to give up ownership: VariantClear frees nothing for
        // VT_EMPTY.
        src->vt = VT_EMPTY;
        return S_OK;
    }
    HRESULT Detach(VARIANT* dest) noexcept
    {
        if (!dest)
            return E_POINTER;
        // Reads the old tag of *dest, so the caller must have initialised it.
        HRESULT hr = ::VariantClear(dest);
        if (FAILED(hr))
            return hr;
        *dest = *static_cast<VARIANT*>(this);
        vt = VT_EMPTY;
        return S_OK;
    }
    HRESULT ChangeType(VARTYPE newType, const VARIANT* src = nullptr)
    {
        // Without src the value is converted in place.
        return ::VariantChangeType(this, src ? src : this, 0, newType);
    }

private:
    // For constructors only: VariantInit overwrites the old value without freeing it. The returned
    // reference lets the caller store the matching union member in the same expression.
    VARIANT& Set(VARTYPE type) noexcept
    {
        ::VariantInit(this);
        vt = type;
        return *this;
    }
    // Takes ownership of text. wanted says whether the source had a string, which tells a failed
    // allocation from a null source.
    void SetText(BSTR text, bool wanted)
    {
        ::VariantInit(this);
        if (wanted && !text)
            throw CComError(E_OUTOFMEMORY);
        vt = VT_BSTR;
        bstrVal = text;
    }
};
