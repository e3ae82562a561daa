// A GUID together with its text form: invoke ids of FDT requests and user
// interfaces, lock ids of the data set, request ids of service-bus telegrams
// and the keys of the pools that hold pending requests.
//
// The text form is the bare 36-character upper-case form
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX". Text input may be bare or braced,
// digits of either case.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

class CGUID {
public:
    // Characters of the text form, without the terminator.
    static constexpr unsigned int TextLength = 36;

    // A new GUID. A failing generator leaves the null value and an empty text.
    CGUID();
    CGUID(const GUID& value);
    // A text that is no GUID throws E_INVALIDARG as an HRESULT, a 32-bit LONG:
    // catch (HRESULT) or catch (LONG); on this platform long is wider.
    explicit CGUID(const CComBSTR& text);
    explicit CGUID(const wchar_t* text);
    explicit CGUID(const char* text);

    CGUID(const CGUID& other);
    CGUID(CGUID&& other) noexcept;
    CGUID& operator=(const CGUID& other);
    // The source keeps its value and loses its text.
    CGUID& operator=(CGUID&& other) noexcept;
    ~CGUID() = default;

    // A new text formatted from the value.
    CComBSTR GetString() const;
    CComBSTR ToBSTR() const { return GetString(); }
    GUID GetGUID() const { return m_value; }

    // False (value and text unchanged) when the generator fails.
    bool Generate();
    HRESULT SetNull();
    bool IsNull() const;
    // The text form with its terminator; the buffer holds TextLength + 1 characters.
    bool CopyTo(wchar_t* buffer) const;

    // Parses a bare or braced text; on failure the parser's error is returned
    // and value and text stay as they were.
    HRESULT FromString(const CComBSTR& text);
    // Empties text, then formats the value into it (empty when formatting fails).
    void ToString(CComBSTR& text) const;

    bool operator==(const CGUID& other) const { return IsEqualGUID(m_value, other.m_value); }
    bool operator!=(const CGUID& other) const { return !(*this == other); }

private:
    GUID m_value{};
    CComBSTR m_text;
};

// The order of the lower-case text forms (digits before letters), which is
// the order of the value's fields as the text shows them.
bool operator<(const CGUID& a, const CGUID& b);
