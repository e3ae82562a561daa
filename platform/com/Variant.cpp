/*
 * Manages the lifetime of tagged values and copies, converts and compares them. A conversion first
 * resolves a by-reference source into a view, sorts the value into a small set of kinds, builds
 * the target in a separate result and only then replaces the destination. Comparison goes through
 * the same first two steps. Views and sorted values borrow their pointers from the source and must
 * not be cleared, while copies and conversion results own what they hold. Building the result
 * before touching the destination is what lets a failed call leave the destination as it was.
 */
#include "platform/com/Variant.h"

#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

// Overwrites the storage without freeing anything, so it suits raw memory or a value whose
// contents have been moved elsewhere. A value that still owns something needs VariantClear
// instead.
void VariantInit(VARIANTARG* v)
{
    if (!v)
        return;
    std::memset(v, 0, sizeof(VARIANT));
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* v)
{
    if (!v)
        return E_INVALIDARG;
    const VARTYPE vt = v->vt;
    // A by-reference variant points at storage that belongs to someone else, so nothing is freed
    // and only the variant itself is reset.
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            if (v->parray) {
                HRESULT hr = SafeArrayDestroy(v->parray);
                // Returning before the reset keeps the type and the array pointer, so the caller
                // still holds the array that could not be destroyed.
                if (FAILED(hr))
                    return hr;
            }
        } else {
            switch (vt) {
            case VT_BSTR: SysFreeString(v->bstrVal); break;
            case VT_UNKNOWN:
                if (v->punkVal)
                    v->punkVal->Release();
                break;
            case VT_DISPATCH:
                if (v->pdispVal)
                    v->pdispVal->Release();
                break;
            default: break;
            }
        }
    }
    VariantInit(v);
    return S_OK;
}

namespace {

// Lists the types for which CopyInto can copy the bits and then, at most, duplicate a text or add
// a reference. VT_CY and VT_HRESULT are in this list but not in Classify, so they can be copied
// but not converted to another type.
bool IsSimpleType(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BOOL:
    case VT_ERROR:
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
    case VT_CY:
    case VT_HRESULT: return true;
    default: return false;
    }
}

// Copies src into an initialised, empty dest (no aliasing).
HRESULT CopyInto(VARIANT* dest, const VARIANT* src)
{
    const VARTYPE vt = src->vt;
    // The copy refers to the same storage as the source, which must therefore outlive both.
    if (vt & VT_BYREF) {
        *dest = *src;
        return S_OK;
    }
    if (vt & VT_ARRAY) {
        VARIANT tmp;
        VariantInit(&tmp);
        // The array is copied into a temporary, so dest is still empty if SafeArrayCopy fails. A
        // null array pointer is kept as a null array of the same type.
        tmp.vt = vt;
        if (src->parray) {
            HRESULT hr = SafeArrayCopy(src->parray, &tmp.parray);
            if (FAILED(hr))
                return hr;
        }
        *dest = tmp;
        return S_OK;
    }
    if (!IsSimpleType(vt))
        return DISP_E_BADVARTYPE;
    *dest = *src;
    if (vt == VT_BSTR && src->bstrVal) {
        // Copying by byte length keeps embedded zero characters and an odd trailing byte, which a
        // copy by terminator or by character count would lose.
        dest->bstrVal =
            SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal), SysStringByteLen(src->bstrVal));
        if (!dest->bstrVal) {
            // After the bitwise copy dest already carries VT_BSTR, so it is put back to empty
            // before the failure is reported.
            VariantInit(dest);
            return E_OUTOFMEMORY;
        }
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && src->punkVal) {
        // The pointers share storage in the union and IDispatch derives from IUnknown, so punkVal
        // serves for both types.
        src->punkVal->AddRef();
    }
    return S_OK;
}

// The value a VT_BYREF variant refers to, as a non-owning view.
HRESULT Dereference(const VARIANT* src, VARIANT* view)
{
    VariantInit(view);
    const VARTYPE base = src->vt & ~VT_BYREF;
    if (!src->byref)
        return E_INVALIDARG;
    if (base == VT_VARIANT) {
        *view = *src->pvarVal;
        // Only one level of reference is followed: a referenced variant that is itself by
        // reference is refused, which also rules out endless chains.
        return (view->vt & VT_BYREF) ? E_INVALIDARG : S_OK;
    }
    view->vt = base;
    if (base & VT_ARRAY) {
        view->parray = *src->pparray;
        return S_OK;
    }
    // Types of equal width share a case because only the bits are moved. A VT_UI2 value of 65535
    // is stored through iVal as -1 and reads back through uiVal as 65535.
    switch (base) {
    case VT_I1:
    case VT_UI1: view->bVal = *src->pbVal; break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: view->iVal = *src->piVal; break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_HRESULT: view->lVal = *src->plVal; break;
    case VT_R4: view->fltVal = *src->pfltVal; break;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY: view->llVal = *src->pllVal; break;
    case VT_BSTR: view->bstrVal = *src->pbstrVal; break;
    case VT_UNKNOWN:
    case VT_DISPATCH: view->punkVal = *src->ppunkVal; break;
    default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

}  // namespace

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (dest == src)
        return S_OK;
    VARIANT tmp;
    VariantInit(&tmp);
    // The copy is complete before dest is cleared, so a failure here leaves dest unchanged, and
    // src may even lie in data that dest owns.
    HRESULT hr = CopyInto(&tmp, src);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        // The new copy has no other owner yet, so it has to be released when dest cannot be
        // cleared.
        VariantClear(&tmp);
        return hr;
    }
    *dest = tmp;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (!(src->vt & VT_BYREF))
        return VariantCopy(dest, src);
    VARIANT view;
    HRESULT hr = Dereference(src, &view);
    if (FAILED(hr))
        return hr;
    VARIANT tmp;
    VariantInit(&tmp);
    // The referenced value is duplicated before dest is released, because the reference may lead
    // into something dest owns.
    hr = CopyInto(&tmp, &view);
    if (FAILED(hr))
        return hr;
    if (dest == src) {
        VariantInit(dest);  // a by-reference variant owns nothing
    } else {
        hr = VariantClear(dest);
        if (FAILED(hr)) {
            VariantClear(&tmp);
            return hr;
        }
    }
    *dest = tmp;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Type change

namespace {

// Groups the variant types by how they convert, so each conversion handles a few kinds instead of
// each pair of types. Bool stays apart from Int because it has its own text forms and sets all
// bits of an unsigned target.
enum class Kind {
    Empty,
    Null,
    Bool,
    Int,
    UInt,
    Real,
    Text,
    Object,
    Error,
    Array
};

// A variant reduced to its kind and one widened payload; kind decides which of the other fields
// mean anything. It owns nothing, so the variant it was made from must stay alive and unchanged
// while it is in use.
struct Value {
    Kind kind = Kind::Empty;
    bool boolean = false;
    LONGLONG i = 0;
    ULONGLONG u = 0;
    double real = 0;
    bool single = false;  // Real came from VT_R4
    BSTR text = nullptr;  // borrowed
    IUnknown* object = nullptr;  // borrowed
    bool dispatch = false;
    SCODE error = 0;
    const VARIANT* array = nullptr;
};

HRESULT Classify(const VARIANT& v, Value& out)
{
    if (v.vt & VT_ARRAY) {
        out.kind = Kind::Array;
        out.array = &v;
        return S_OK;
    }
    switch (v.vt) {
    case VT_EMPTY: out.kind = Kind::Empty; break;
    case VT_NULL: out.kind = Kind::Null; break;
    case VT_BOOL:
        out.kind = Kind::Bool;
        out.boolean = v.boolVal != VARIANT_FALSE;
        // VarCmp reads this number when it compares a boolean with an integer, so VARIANT_TRUE
        // counts as -1 there.
        out.i = v.boolVal;
        break;
    case VT_I1:
        out.kind = Kind::Int;
        out.i = v.cVal;
        break;
    case VT_I2:
        out.kind = Kind::Int;
        out.i = v.iVal;
        break;
    case VT_I4:
    case VT_INT:
        out.kind = Kind::Int;
        out.i = v.lVal;
        break;
    case VT_I8:
        out.kind = Kind::Int;
        out.i = v.llVal;
        break;
    case VT_UI1:
        out.kind = Kind::UInt;
        out.u = v.bVal;
        break;
    case VT_UI2:
        out.kind = Kind::UInt;
        out.u = v.uiVal;
        break;
    case VT_UI4:
    case VT_UINT:
        out.kind = Kind::UInt;
        out.u = v.ulVal;
        break;
    case VT_UI8:
        out.kind = Kind::UInt;
        out.u = v.ullVal;
        break;
    case VT_R4:
        out.kind = Kind::Real;
        out.real = v.fltVal;
        out.single = true;
        break;
    case VT_R8:
    case VT_DATE:
        out.kind = Kind::Real;
        out.real = v.dblVal;
        break;
    case VT_BSTR:
        out.kind = Kind::Text;
        out.text = v.bstrVal;
        break;
    case VT_UNKNOWN:
        out.kind = Kind::Object;
        out.object = v.punkVal;
        break;
    case VT_DISPATCH:
        out.kind = Kind::Object;
        out.object = v.pdispVal;
        // Remembers that the pointer was an IDispatch before it was stored as IUnknown, which lets
        // Coerce cast it back without a query.
        out.dispatch = true;
        break;
    case VT_ERROR:
        out.kind = Kind::Error;
        out.error = v.scode;
        break;
    default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0xA0;
}

// Trims white space, including the no-break space, and narrows the rest to ASCII. A blank text
// gives an empty string with ok true; ok becomes false only when a character does not fit.
std::string TrimmedNarrow(BSTR text, bool& ok)
{
    ok = true;
    UINT n = SysStringLen(text);
    UINT b = 0;
    while (b < n && IsSpace(text[b]))
        ++b;
    while (n > b && IsSpace(text[n - 1]))
        --n;
    std::string s;
    s.reserve(n - b);
    for (UINT k = b; k < n; ++k) {
        // The lower bound refuses an embedded zero character, and also negative values where
        // wchar_t is signed.
        if (text[k] <= 0 || text[k] > 127) {
            ok = false;
            return {};
        }
        s.push_back(static_cast<char>(text[k]));
    }
    return s;
}

// A number in the C locale: optional sign, digits with an optional
// decimal point, optional exponent. Integral texts are also given exactly.
struct ParsedNumber {
    double real = 0;
    bool integral = false;
    bool negative = false;
    ULONGLONG magnitude = 0;  // valid when integral and not too large
    bool magnitudeFits = false;
};

bool ParseNumber(BSTR text, ParsedNumber& out)
{
    bool ok;
    std::string s = TrimmedNarrow(text, ok);
    if (!ok || s.empty())
        return false;
    std::size_t pos = 0;
    // The sign is taken off here because from_chars does not accept a leading plus.
    if (s[0] == '+' || s[0] == '-') {
        out.negative = s[0] == '-';
        pos = 1;
    }
    const std::string body = s.substr(pos);
    // Requiring a digit or a point first keeps out a second sign, as in "+-5", and the words "inf"
    // and "nan", which from_chars would otherwise read.
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.'))
        return false;
    for (char c : body)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    double value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // The whole text must be used up: "1.5.2" stops after "1.5" and is refused.
    if (end != body.data() + body.size())
        return false;
    if (ec == std::errc::result_out_of_range) {
        value = std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return false;
    }
    out.real = out.negative ? -value : value;
    out.integral = body.find_first_not_of("0123456789") == std::string::npos;
    if (out.integral) {
        // Digits alone are read a second time as an integer, since a double is exact only up to
        // 2^53. "9007199254740993" would come out of the double as 9007199254740992. With more
        // digits than 64 bits can hold, magnitudeFits stays false and callers use real.
        auto [e2, ec2] = std::from_chars(body.data(), body.data() + body.size(), out.magnitude);
        out.magnitudeFits = ec2 == std::errc() && e2 == body.data() + body.size();
    }
    return true;
}

// Compares the trimmed text without regard to ASCII case. Only the text is lowered, so word must
// be given in lower case.
bool EqualsNoCase(BSTR text, const char* word)
{
    bool ok;
    const std::string s = TrimmedNarrow(text, ok);
    if (!ok)
        return false;
    const std::size_t n = std::strlen(word);
    if (s.size() != n)
        return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(s[k])) != word[k])
            return false;
    return true;
}

// Round half to even, as the platform rounds numbers into integers.
double RoundHalfEven(double x)
{
    const double r = std::nearbyint(x);
    // Ties are settled here rather than by the current rounding mode. For 2.5 the truncated value
    // 2 is even and is kept; for -1.5 it is -1, which is odd, so the result moves away from zero
    // to -2.
    if (std::fabs(x - std::trunc(x)) == 0.5) {
        const double t = std::trunc(x);
        return std::fmod(t, 2.0) == 0 ? t : t + (x > 0 ? 1 : -1);
    }
    return r;
}

// The source as a signed or unsigned integer within [lo, hi].
template <class T>
HRESULT ToInteger(const Value& v, T& out)
{
    using Lim = std::numeric_limits<T>;
    switch (v.kind) {
    case Kind::Empty: out = 0; return S_OK;
    case Kind::Bool:
        out = static_cast<T>(v.boolean ? -1 : 0);  // VARIANT_TRUE as the type's all-ones for unsigned types
        return S_OK;
    case Kind::Int:
        if constexpr (Lim::is_signed) {
            if (v.i < static_cast<LONGLONG>(Lim::min()) || v.i > static_cast<LONGLONG>(Lim::max()))
                return DISP_E_OVERFLOW;
        } else {
            // The sign is tested before the cast, because -1 cast to unsigned would turn into the
            // largest value.
            if (v.i < 0 || static_cast<ULONGLONG>(v.i) > static_cast<ULONGLONG>(Lim::max()))
                return DISP_E_OVERFLOW;
        }
        out = static_cast<T>(v.i);
        return S_OK;
    case Kind::UInt:
        if (v.u > static_cast<ULONGLONG>(Lim::max()))
            return DISP_E_OVERFLOW;
        out = static_cast<T>(v.u);
        return S_OK;
    case Kind::Real: {
        // NaN compares false with both bounds below, so without this test it would reach the cast,
        // whose result is then undefined.
        if (std::isnan(v.real))
            return DISP_E_OVERFLOW;
        // Rounding comes before the range check, so for BYTE 255.4 becomes 255 and fits, while
        // 255.5 becomes 256 and overflows. For 64-bit types the maximum itself rounds up to a
        // power of two as a double, and the >= test refuses exactly that value.
        const double r = RoundHalfEven(v.real);
        // Bounds as doubles: [min - 0.5, max + 0.5) has been rounded already.
        if (r < static_cast<double>(Lim::min()) || r >= static_cast<double>(Lim::max()) + 1.0)
            return DISP_E_OVERFLOW;
        out = static_cast<T>(r);
        return S_OK;
    }
    case Kind::Text: {
        ParsedNumber n;
        if (!ParseNumber(v.text, n))
            return DISP_E_TYPEMISMATCH;
        if (n.integral && n.magnitudeFits) {
            if (n.negative) {
                if constexpr (!Lim::is_signed) {
                    // "-0" is the one negative text an unsigned type accepts.
                    if (n.magnitude != 0)
                        return DISP_E_OVERFLOW;
                    out = 0;
                    return S_OK;
                } else {
                    // The size of the minimum, found without negating it, which would overflow for
                    // LONGLONG. For SHORT: -(-32768 + 1) + 1 = 32768.
                    const ULONGLONG limit = static_cast<ULONGLONG>(-(static_cast<LONGLONG>(Lim::min()) + 1)) + 1;
                    if (n.magnitude > limit)
                        return DISP_E_OVERFLOW;
                    // Subtracting 1 before negating and again after it keeps the minimum in range:
                    // 32768 gives -32767 - 1 = -32768. For "-0" the unsigned subtraction wraps,
                    // the cast yields -1, and the result is 1 - 1 = 0.
                    out = static_cast<T>(-static_cast<LONGLONG>(n.magnitude - 1) - 1);
                    return S_OK;
                }
            }
            if (n.magnitude > static_cast<ULONGLONG>(Lim::max()))
                return DISP_E_OVERFLOW;
            out = static_cast<T>(n.magnitude);
            return S_OK;
        }
        // Texts with a point or an exponent, or too long for 64 bits, take the rounding and range
        // check of a real number: "2.5" becomes 2.
        Value r;
        r.kind = Kind::Real;
        r.real = n.real;
        return ToInteger(r, out);
    }
    default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToReal(const Value& v, double& out)
{
    switch (v.kind) {
    case Kind::Empty: out = 0; return S_OK;
    case Kind::Bool: out = v.boolean ? -1.0 : 0.0; return S_OK;
    case Kind::Int: out = static_cast<double>(v.i); return S_OK;
    case Kind::UInt: out = static_cast<double>(v.u); return S_OK;
    case Kind::Real: out = v.real; return S_OK;
    case Kind::Text: {
        ParsedNumber n;
        if (!ParseNumber(v.text, n))
            return DISP_E_TYPEMISMATCH;
        // A text too large for a double is read as infinity and reported as an overflow. An
        // infinity that was already stored in a real variant passes through the case above.
        if (std::isinf(n.real))
            return DISP_E_OVERFLOW;
        out = n.real;
        return S_OK;
    }
    default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToBool(const Value& v, bool& out)
{
    switch (v.kind) {
    case Kind::Empty: out = false; return S_OK;
    case Kind::Bool: out = v.boolean; return S_OK;
    case Kind::Int: out = v.i != 0; return S_OK;
    case Kind::UInt: out = v.u != 0; return S_OK;
    case Kind::Real: out = v.real != 0; return S_OK;
    case Kind::Text: {
        if (EqualsNoCase(v.text, "true") || EqualsNoCase(v.text, "#true#")) {
            out = true;
            return S_OK;
        }
        if (EqualsNoCase(v.text, "false") || EqualsNoCase(v.text, "#false#")) {
            out = false;
            return S_OK;
        }
        // Reached for texts that are none of the four words, so "-1" and "0" are judged as
        // numbers, like "2.5".
        ParsedNumber n;
        if (!ParseNumber(v.text, n))
            return DISP_E_TYPEMISMATCH;
        out = n.real != 0;
        return S_OK;
    }
    default: return DISP_E_TYPEMISMATCH;
    }
}

BSTR WidenAscii(const char* s, std::size_t n)
{
    // A null source makes SysAllocStringLen reserve n characters and a terminator without filling
    // them, so the loop has to write each one.
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (!b)
        return nullptr;
    for (std::size_t k = 0; k < n; ++k)
        b[k] = static_cast<unsigned char>(s[k]);
    return b;
}

// Shortest of the platform's forms: 7 significant digits for R4, 15 for R8,
// exponent as "E+20" / "E-05".
BSTR FormatReal(double value, bool single)
{
    if (std::isnan(value))
        return WidenAscii("NaN", 3);
    if (std::isinf(value))
        return value > 0 ? WidenAscii("Infinity", 8) : WidenAscii("-Infinity", 9);
    char buf[64];
    // The precision hides noise from the binary form. A VT_R4 holding 0.1 widens to about
    // 0.100000001490116, which 15 digits would show, while 7 digits give "0.1".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, single ? 7 : 15);
    if (ec != std::errc())
        return nullptr;
    for (char* c = buf; c != end; ++c)
        if (*c == 'e')
            *c = 'E';
    return WidenAscii(buf, static_cast<std::size_t>(end - buf));
}

template <class T>
BSTR FormatInteger(T value)
{
    // The longest 64-bit value takes 20 characters, sign included, so the conversion cannot run
    // out of room.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return WidenAscii(buf, static_cast<std::size_t>(end - buf));
}

HRESULT ToText(const Value& v, USHORT flags, BSTR& out)
{
    switch (v.kind) {
    case Kind::Empty: out = SysAllocStringLen(L"", 0); break;
    case Kind::Bool:
        if (flags & VARIANT_ALPHABOOL)
            out = v.boolean ? WidenAscii("True", 4) : WidenAscii("False", 5);
        else
            out = v.boolean ? WidenAscii("-1", 2) : WidenAscii("0", 1);
        break;
    case Kind::Int: out = FormatInteger(v.i); break;
    case Kind::UInt: out = FormatInteger(v.u); break;
    case Kind::Real: out = FormatReal(v.real, v.single); break;
    case Kind::Text:
        // Reached when the source was a by-reference text; a direct text to text change is a plain
        // copy in VariantChangeTypeEx.
        out = SysAllocStringByteLen(reinterpret_cast<const char*>(v.text), SysStringByteLen(v.text));
        break;
    case Kind::Array: {
        // Only a one-dimensional byte array can become text. Its bytes turn into the string's
        // storage as they are, without widening, which is the reverse of the text to array case in
        // Coerce.
        if (v.array->vt != (VT_ARRAY | VT_UI1) || !v.array->parray)
            return DISP_E_TYPEMISMATCH;
        SAFEARRAY* psa = v.array->parray;
        if (SafeArrayGetDim(psa) != 1)
            return DISP_E_TYPEMISMATCH;
        out = SysAllocStringByteLen(static_cast<const char*>(psa->pvData), psa->rgsabound[0].cElements);
        break;
    }
    default: return DISP_E_TYPEMISMATCH;
    }
    // The helpers above report failure by a null pointer, so this single test covers each case
    // that breaks out of the switch.
    return out ? S_OK : E_OUTOFMEMORY;
}

// Builds the converted value in out, which may be raw storage. The type is set last, so out does
// not claim to own anything while a step can still fail, and on success the caller owns it.
HRESULT Coerce(const Value& v, USHORT flags, VARTYPE vt, VARIANT& out)
{
    VariantInit(&out);
    HRESULT hr = S_OK;
    if (v.kind == Kind::Null && vt != VT_NULL && vt != VT_EMPTY)
        return DISP_E_TYPEMISMATCH;
    if (vt & VT_ARRAY) {
        if (v.kind == Kind::Array) {
            // Element types are not converted: an array changes only to exactly its own array
            // type.
            if (v.array->vt != vt)
                return DISP_E_TYPEMISMATCH;
            return VariantCopy(&out, v.array);
        }
        if (v.kind == Kind::Text && vt == (VT_ARRAY | VT_UI1)) {
            const UINT bytes = SysStringByteLen(v.text);
            SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, bytes);
            if (!psa)
                return E_OUTOFMEMORY;
            // An empty text gives an array of no elements, and there is nothing to copy.
            if (bytes)
                std::memcpy(psa->pvData, v.text, bytes);
            out.vt = vt;
            out.parray = psa;
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    switch (vt) {
    // Any classified source can become empty; its value is simply dropped.
    case VT_EMPTY: break;
    case VT_NULL:
        if (v.kind != Kind::Null && v.kind != Kind::Empty)
            return DISP_E_TYPEMISMATCH;
        break;
    case VT_BOOL: {
        bool b = false;
        hr = ToBool(v, b);
        out.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    }
    case VT_I1: hr = ToInteger(v, out.cVal); break;
    case VT_I2: hr = ToInteger(v, out.iVal); break;
    case VT_I4:
    case VT_INT: hr = ToInteger(v, out.lVal); break;
    case VT_I8: hr = ToInteger(v, out.llVal); break;
    case VT_UI1: hr = ToInteger(v, out.bVal); break;
    case VT_UI2: hr = ToInteger(v, out.uiVal); break;
    case VT_UI4:
    case VT_UINT: hr = ToInteger(v, out.ulVal); break;
    case VT_UI8: hr = ToInteger(v, out.ullVal); break;
    case VT_R4: {
        double d;
        hr = ToReal(v, d);
        if (SUCCEEDED(hr)) {
            // Only finite values are tested against the float range, so 1E+39 overflows while an
            // infinity or NaN is carried over.
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
                return DISP_E_OVERFLOW;
            out.fltVal = static_cast<float>(d);
        }
        break;
    }
    case VT_R8:
    case VT_DATE: hr = ToReal(v, out.dblVal); break;
    case VT_BSTR: hr = ToText(v, flags, out.bstrVal); break;
    case VT_ERROR:
        if (v.kind != Kind::Error)
            return DISP_E_TYPEMISMATCH;
        out.scode = v.error;
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (v.kind == Kind::Empty) {
            out.punkVal = nullptr;
        } else if (v.kind != Kind::Object) {
            return DISP_E_TYPEMISMATCH;
        } else if (!v.object) {
            out.punkVal = nullptr;
        } else if (vt == VT_UNKNOWN) {
            // The query returns a counted reference, which result then owns, as it does after the
            // AddRef below.
            hr = v.object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&out.punkVal));
        } else if (v.dispatch) {
            v.object->AddRef();
            out.pdispVal = static_cast<IDispatch*>(v.object);
        } else if (FAILED(v.object->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&out.pdispVal)))) {
            // Whatever code the object's query fails with, the caller sees a type mismatch.
            return DISP_E_TYPEMISMATCH;
        }
        break;
    default: return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr)) {
        VariantInit(&out);
        return hr;
    }
    out.vt = vt;
    return S_OK;
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID, USHORT flags, VARTYPE vt)
{
    if (!dest || !src)
        return E_INVALIDARG;
    VARIANT view;
    VariantInit(&view);
    const VARIANT* source = src;
    if (src->vt & VT_BYREF) {
        HRESULT hr = Dereference(src, &view);
        if (FAILED(hr))
            return hr;
        source = &view;
    }
    if (vt & VT_BYREF)
        return DISP_E_TYPEMISMATCH;
    // An unchanged type needs no classification, which also lets types that Classify refuses, such
    // as VT_CY, be "changed" to themselves.
    if (source->vt == vt && !(src->vt & VT_BYREF)) {
        return VariantCopy(dest, src);
    }
    Value value;
    HRESULT hr = Classify(*source, value);
    if (FAILED(hr))
        return hr;
    VARIANT result;
    hr = Coerce(value, flags, vt, result);
    if (FAILED(hr))
        return hr;
    // result no longer depends on the source, so what dest held can be released even when dest is
    // src. A by-reference variant converted in place owns nothing and is just overwritten.
    if (dest != src) {
        hr = VariantClear(dest);
        if (FAILED(hr)) {
            VariantClear(&result);
            return hr;
        }
    } else if (!(src->vt & VT_BYREF)) {
        VariantClear(dest);
    }
    *dest = result;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt)
{
    return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}

HRESULT VarCmp(const VARIANT* left, const VARIANT* right, LCID lcid, ULONG flags)
{
    if (!left || !right)
        return E_INVALIDARG;
    VARIANT lv, rv;
    const VARIANT* l = left;
    const VARIANT* r = right;
    if (left->vt & VT_BYREF) {
        if (FAILED(Dereference(left, &lv)))
            return E_INVALIDARG;
        l = &lv;
    }
    if (right->vt & VT_BYREF) {
        if (FAILED(Dereference(right, &rv)))
            return E_INVALIDARG;
        r = &rv;
    }
    // Tested after the references are resolved, so a reference to a null value counts as null too.
    if (l->vt == VT_NULL || r->vt == VT_NULL)
        return VARCMP_NULL;
    Value a, b;
    if (FAILED(Classify(*l, a)) || FAILED(Classify(*r, b)))
        return DISP_E_BADVARTYPE;
    auto objectish = [](const Value& v) {
        return v.kind == Kind::Object || v.kind == Kind::Array || v.kind == Kind::Error;
    };
    if (objectish(a) || objectish(b))
        return DISP_E_TYPEMISMATCH;
    if (a.kind == Kind::Text && b.kind == Kind::Text)
        return VarBstrCmp(a.text, b.text, lcid, flags);
    // Against a text, an empty variant acts as an empty text; against a number it acts as 0
    // further down.
    if (a.kind == Kind::Text && b.kind == Kind::Empty)
        return SysStringLen(a.text) ? VARCMP_GT : VARCMP_EQ;
    if (b.kind == Kind::Text && a.kind == Kind::Empty)
        return SysStringLen(b.text) ? VARCMP_LT : VARCMP_EQ;
    // Exact integer comparison where both are integers.
    auto integer = [](const Value& v) {
        return v.kind == Kind::Int || v.kind == Kind::UInt || v.kind == Kind::Bool || v.kind == Kind::Empty;
    };
    if (integer(a) && integer(b)) {
        // Splits an integer into sign and magnitude, because no single 64-bit type holds both
        // negative values and the upper half of ULONGLONG.
        auto key = [](const Value& v, bool& neg, ULONGLONG& mag) {
            if (v.kind == Kind::UInt) {
                neg = false;
                mag = v.u;
                return;
            }
            const LONGLONG i = v.kind == Kind::Empty ? 0 : v.i;
            neg = i < 0;
            // Adding 1 before negating avoids overflow at the smallest LONGLONG: for -5 this gives
            // 4 + 1 = 5.
            mag = neg ? static_cast<ULONGLONG>(-(i + 1)) + 1 : static_cast<ULONGLONG>(i);
        };
        bool an, bn;
        ULONGLONG am, bm;
        key(a, an, am);
        key(b, bn, bm);
        if (an != bn)
            return an ? VARCMP_LT : VARCMP_GT;
        if (am == bm)
            return VARCMP_EQ;
        // With two negative numbers the larger magnitude is the smaller value, so the test is
        // inverted. For -5 and -3, 5 < 3 is false and an is true, which gives VARCMP_LT.
        return ((am < bm) != an) ? VARCMP_LT : VARCMP_GT;
    }
    double x, y;
    // At least one side is a real or a text here. A text that is not a number, or is too large for
    // a double, ends as a type mismatch.
    if (FAILED(ToReal(a, x)) || FAILED(ToReal(b, y)))
        return DISP_E_TYPEMISMATCH;
    if (x < y)
        return VARCMP_LT;
    if (x > y)
        return VARCMP_GT;
    return VARCMP_EQ;
}
