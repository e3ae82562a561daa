// VARIANT init, clear, deep copy and the change-type table; conversions
// between texts and numbers do not depend on the user's locale.
#include "platform/com/CComPtr.h"
#include "platform/com/CComVariant.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

CComVariant Text(const wchar_t* s)
{
    return CComVariant(s);
}

// Converts and answers the result text (for a BSTR target) or the HRESULT.
struct Outcome {
    HRESULT hr;
    CComVariant value;
};

// The result goes into a new, empty variant, so the source is never changed. Outcome owns that
// result: a string read straight from a returned temporary is valid only until the end of the full
// expression.
Outcome Convert(const CComVariant& from, VARTYPE to, USHORT flags = 0)
{
    Outcome o{E_FAIL, {}};
    o.hr = VariantChangeType(&o.value, &from, flags, to);
    return o;
}

TEST(Variant, InitAndClear)
{
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_BSTR;
    // The variant takes over the string. VariantClear frees it, so there is no SysFreeString here.
    v.bstrVal = SysAllocString(L"owned");
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(Variant, CopyIsDeepForTextsAndArrays)
{
    CComVariant text(L"abc");
    CComVariant copy(text);
    // Each variant frees its own string when it goes, so two variants holding one pointer would
    // free it twice.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_STREQ(copy.bstrVal, L"abc");

    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, 3);
    BYTE* data;
    // Access locks the array as well as giving its data pointer. The matching unaccess below is
    // required, because a locked array cannot be destroyed.
    ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
    data[0] = 1;
    data[1] = 2;
    data[2] = 3;
    SafeArrayUnaccessData(psa);
    VARIANT arr;
    VariantInit(&arr);
    // The type is the array flag combined with the element type. From here the variant owns psa,
    // and clearing the variant destroys the array.
    arr.vt = VT_ARRAY | VT_UI1;
    arr.parray = psa;
    VARIANT arrCopy;
    VariantInit(&arrCopy);
    ASSERT_EQ(VariantCopy(&arrCopy, &arr), S_OK);
    // Different descriptors alone do not prove a full copy, so the next line also looks at the
    // last element.
    EXPECT_NE(arrCopy.parray, arr.parray);
    EXPECT_EQ(static_cast<BYTE*>(arrCopy.parray->pvData)[2], 3);
    VariantClear(&arr);
    VariantClear(&arrCopy);
}

// Reports its own lifetime through an int of the test, which makes the moment of the last Release
// visible from outside.
class Counted final : public zv7::com::ComObject<Counted, IUnknown> {
public:
    explicit Counted(int* alive) : m_alive(alive) { ++*m_alive; }
    ~Counted() override { --*m_alive; }

private:
    // Borrowed from the test, so the int must outlive every instance that points to it.
    int* m_alive;
};

TEST(Variant, CopyAndClearCountInterfaceReferences)
{
    int alive = 0;
    {
        CComPtr<IUnknown> object(new Counted(&alive));
        CComVariant a(object.p);
        // Three holders now share the object: the smart pointer, a and b. The next steps drop the
        // first two, and the count must stay at 1 because b still holds its reference.
        CComVariant b(a);
        object = nullptr;
        EXPECT_EQ(alive, 1);
        a.Clear();
        EXPECT_EQ(alive, 1);
    }
    // Checked outside the block because b gives up the last reference in its destructor.
    EXPECT_EQ(alive, 0);
}

TEST(Variant, ChangeTypeInPlace)
{
    // Blanks around the digits are accepted. They are not kept: converting the number back gives
    // plain "42".
    CComVariant v(L"  42 ");
    ASSERT_EQ(v.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 42);
    ASSERT_EQ(v.ChangeType(VT_BSTR), S_OK);
    EXPECT_STREQ(v.bstrVal, L"42");
}

TEST(Variant, FailedChangeLeavesTheDestinationAlone)
{
    CComVariant v(L"abc");
    // Source and destination are the same variant here. A conversion that cleared the destination
    // before it knew the outcome would destroy the text it still has to preserve.
    EXPECT_EQ(v.ChangeType(VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_STREQ(v.bstrVal, L"abc");
}

TEST(Variant, ByReferenceSourceIsReadThrough)
{
    LONG target = 17;
    VARIANT ref;
    VariantInit(&ref);
    // A by-reference variant only points at the LONG and does not own it, so it needs no clearing,
    // but target must outlive it.
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &target;
    CComVariant out;
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_STREQ(out.bstrVal, L"17");
    CComVariant copied;
    // The indirect copy drops VT_BYREF and takes the value itself, so the result no longer depends
    // on target.
    ASSERT_EQ(VariantCopyInd(&copied, &ref), S_OK);
    EXPECT_EQ(copied.vt, VT_I4);
    EXPECT_EQ(copied.lVal, 17);
}

// --- the change-type table -------------------------------------------------

struct TextCase {
    CComVariant from;
    VARTYPE to;
    USHORT flags;
    const wchar_t* text;  // expected text form after converting the result to BSTR
};

TEST(VariantChangeType, NumbersAndBoolsToText)
{
    // The rows sit at the edges where a wrong path would show. 4000000000 would turn negative if
    // read as signed. 0.1f would come out as 0.100000001490116 if it were widened to double and
    // printed with 15 digits, so a float is printed with seven: 3.14159274f gives 3.141593.
    // Exponents have a sign and at least two digits. The smallest LONGLONG is written as a
    // subtraction because its positive counterpart does not fit the type.
    const TextCase cases[] = {
        {CComVariant(true), VT_BSTR, 0, L"-1"},
        {CComVariant(false), VT_BSTR, 0, L"0"},
        {CComVariant(true), VT_BSTR, VARIANT_ALPHABOOL, L"True"},
        {CComVariant(false), VT_BSTR, VARIANT_ALPHABOOL, L"False"},
        {CComVariant(static_cast<BYTE>(255)), VT_BSTR, 0, L"255"},
        {CComVariant(static_cast<SHORT>(-32768)), VT_BSTR, 0, L"-32768"},
        {CComVariant(static_cast<int>(-7)), VT_BSTR, 0, L"-7"},
        {CComVariant(static_cast<unsigned int>(4000000000u)), VT_BSTR, 0, L"4000000000"},
        {CComVariant(static_cast<LONGLONG>(-9223372036854775807LL - 1)), VT_BSTR, 0, L"-9223372036854775808"},
        {CComVariant(static_cast<ULONGLONG>(18446744073709551615ULL)), VT_BSTR, 0, L"18446744073709551615"},
        {CComVariant(1.5f), VT_BSTR, 0, L"1.5"},
        {CComVariant(0.1f), VT_BSTR, 0, L"0.1"},
        {CComVariant(3.14159274f), VT_BSTR, 0, L"3.141593"},
        {CComVariant(0.1), VT_BSTR, 0, L"0.1"},
        {CComVariant(-2.5), VT_BSTR, 0, L"-2.5"},
        {CComVariant(1e20), VT_BSTR, 0, L"1E+20"},
        {CComVariant(1e-5), VT_BSTR, 0, L"1E-05"},
        {CComVariant(123456789.125), VT_BSTR, 0, L"123456789.125"},
        {CComVariant(), VT_BSTR, 0, L""},
    };
    for (const TextCase& c : cases) {
        Outcome o = Convert(c.from, c.to, c.flags);
        ASSERT_EQ(o.hr, S_OK) << "vt " << c.from.vt;
        // Fatal, since the next line reads bstrVal, which has meaning only in a VT_BSTR variant.
        ASSERT_EQ(o.value.vt, VT_BSTR);
        EXPECT_STREQ(o.value.bstrVal, c.text) << "vt " << c.from.vt;
    }
}

struct NumberCase {
    const wchar_t* text;
    VARTYPE to;
    HRESULT hr;
    double value;  // compared after converting the result to R8
};

TEST(VariantChangeType, TextToNumbers)
{
    // Two kinds of refusal are kept apart: a text that is a number but does not fit the target
    // overflows, and a text that is not wholly a number is a type mismatch. Thus "256" for VT_UI1
    // overflows, while "12abc" mismatches instead of giving 12. An empty text is a mismatch too,
    // not zero. Half to even sends both 1.5 and 2.5 to 2. In the refused rows the value is only a
    // filler.
    const NumberCase cases[] = {
        {L"42", VT_I4, S_OK, 42},
        {L"-42", VT_I2, S_OK, -42},
        {L"+7", VT_UI1, S_OK, 7},
        {L" 12 ", VT_I4, S_OK, 12},
        {L"1.5", VT_R4, S_OK, 1.5},
        {L"1.5", VT_R8, S_OK, 1.5},
        {L"1.5", VT_I4, S_OK, 2},  // half to even
        {L"2.5", VT_I4, S_OK, 2},  // half to even
        {L"-2.5", VT_I4, S_OK, -2},  // half to even
        {L"2.6", VT_I4, S_OK, 3},
        {L"1E3", VT_I4, S_OK, 1000},
        {L"1e-2", VT_R8, S_OK, 0.01},
        {L"255", VT_UI1, S_OK, 255},
        {L"256", VT_UI1, DISP_E_OVERFLOW, 0},
        {L"-1", VT_UI1, DISP_E_OVERFLOW, 0},
        {L"-128", VT_I1, S_OK, -128},
        {L"128", VT_I1, DISP_E_OVERFLOW, 0},
        {L"32768", VT_I2, DISP_E_OVERFLOW, 0},
        {L"65535", VT_UI2, S_OK, 65535},
        {L"2147483647", VT_I4, S_OK, 2147483647.0},
        {L"2147483648", VT_I4, DISP_E_OVERFLOW, 0},
        {L"4294967295", VT_UI4, S_OK, 4294967295.0},
        {L"-9223372036854775808", VT_I8, S_OK, -9223372036854775808.0},
        {L"9223372036854775808", VT_I8, DISP_E_OVERFLOW, 0},
        {L"1e39", VT_R4, DISP_E_OVERFLOW, 0},
        {L"1,5", VT_R8, DISP_E_TYPEMISMATCH, 0},  // the C locale's decimal point only
        {L"abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {L"", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {L"12abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
    };
    for (const NumberCase& c : cases) {
        Outcome o = Convert(Text(c.text), c.to);
        // The message narrows each wide character to a char, which loses nothing because the texts
        // in the table are ASCII.
        EXPECT_EQ(o.hr, c.hr) << std::wstring(c.text).size() << " for '"
                              << std::string(c.text, c.text + std::wcslen(c.text)) << "'";
        if (c.hr != S_OK)
            continue;
        EXPECT_EQ(o.value.vt, c.to);
        // Going through VT_R8 lets one double column serve all target types. The comparison allows
        // a few units in the last place, which 0.01 or a float may need.
        CComVariant r8;
        ASSERT_EQ(VariantChangeType(&r8, &o.value, 0, VT_R8), S_OK);
        EXPECT_DOUBLE_EQ(r8.dblVal, c.value) << std::string(c.text, c.text + std::wcslen(c.text));
    }
}

TEST(VariantChangeType, Bools)
{
    // Words are matched without regard to case, and other texts must be numbers, where anything
    // but zero is true. "2" therefore gives VARIANT_TRUE, which is -1 and not 2, while "yes" is
    // refused.
    struct Case {
        CComVariant from;
        HRESULT hr;
        VARIANT_BOOL value;
    } cases[] = {
        {Text(L"True"), S_OK, VARIANT_TRUE},    {Text(L"true"), S_OK, VARIANT_TRUE},
        {Text(L"FALSE"), S_OK, VARIANT_FALSE},  {Text(L"-1"), S_OK, VARIANT_TRUE},
        {Text(L"0"), S_OK, VARIANT_FALSE},      {Text(L"2"), S_OK, VARIANT_TRUE},
        {Text(L"yes"), DISP_E_TYPEMISMATCH, 0}, {CComVariant(0), S_OK, VARIANT_FALSE},
        {CComVariant(5), S_OK, VARIANT_TRUE},   {CComVariant(0.0), S_OK, VARIANT_FALSE},
        {CComVariant(), S_OK, VARIANT_FALSE},
    };
    for (auto& c : cases) {
        Outcome o = Convert(c.from, VT_BOOL);
        EXPECT_EQ(o.hr, c.hr);
        // After a refusal there is no bool to compare.
        if (c.hr == S_OK) {
            EXPECT_EQ(o.value.boolVal, c.value);
        }
    }
    // Bool into numbers: VARIANT_TRUE is -1 (all ones for unsigned types).
    EXPECT_EQ(Convert(CComVariant(true), VT_I4).value.lVal, -1);
    // An unsigned target takes the bit pattern, so true becomes 255. This is special to bools: an
    // ordinary -1 is refused for unsigned types.
    EXPECT_EQ(Convert(CComVariant(true), VT_UI1).value.bVal, 255);
    EXPECT_EQ(Convert(CComVariant(true), VT_R4).value.fltVal, -1.0f);
}

TEST(VariantChangeType, NumbersAmongThemselves)
{
    EXPECT_EQ(Convert(CComVariant(300), VT_UI1).hr, DISP_E_OVERFLOW);
    EXPECT_EQ(Convert(CComVariant(-1), VT_UI4).hr, DISP_E_OVERFLOW);
    // 1 shifted by 63 is 9223372036854775808, one more than the largest VT_I8 value.
    EXPECT_EQ(Convert(CComVariant(static_cast<ULONGLONG>(1) << 63), VT_I8).hr, DISP_E_OVERFLOW);
    // Rounding comes before the range check: 65535.4 becomes 65535 and fits, while 65535.6 on the
    // next line becomes 65536 and overflows.
    EXPECT_EQ(Convert(CComVariant(65535.4), VT_UI2).value.uiVal, 65535);
    EXPECT_EQ(Convert(CComVariant(65535.6), VT_UI2).hr, DISP_E_OVERFLOW);
    // 3.5 lies halfway between 3 and 4, and the even neighbour is 4.
    EXPECT_EQ(Convert(CComVariant(3.5f), VT_I2).value.iVal, 4);
    // The largest float is about 3.4E+38. A larger double is refused and does not become infinity.
    EXPECT_EQ(Convert(CComVariant(1e300), VT_R4).hr, DISP_E_OVERFLOW);
    // NaN has no integer value and is reported as an overflow, not as a type mismatch.
    EXPECT_EQ(Convert(CComVariant(std::nan("")), VT_I4).hr, DISP_E_OVERFLOW);
    EXPECT_FLOAT_EQ(Convert(CComVariant(static_cast<BYTE>(200)), VT_R4).value.fltVal, 200.0f);
    EXPECT_EQ(Convert(CComVariant(static_cast<SHORT>(-5)), VT_I8).value.llVal, -5);
    // An empty variant counts as zero, whereas a null one is refused in the next test.
    EXPECT_EQ(Convert(CComVariant(), VT_I4).value.lVal, 0);
}

TEST(VariantChangeType, NullConvertsOnlyToNullAndEmpty)
{
    CComVariant null;
    // VT_NULL carries no payload, so setting the type is enough.
    null.vt = VT_NULL;
    EXPECT_EQ(Convert(null, VT_I4).hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Convert(null, VT_BSTR).hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Convert(null, VT_NULL).hr, S_OK);
    EXPECT_EQ(Convert(null, VT_EMPTY).value.vt, VT_EMPTY);
    EXPECT_EQ(Convert(CComVariant(), VT_NULL).value.vt, VT_NULL);
}

// Adds no methods of its own. It gives DispatchImpl an interface derived from IDispatch, so that
// Probe can be queried for IDispatch.
struct IProbe : IDispatch {
    ZV7_INTERFACE(IProbe, IDispatch, "5A0C1E3B-3F4D-4B8A-9C11-7D2E4B6A8F01")
};
class Probe final : public zv7::com::ComObject<Probe, zv7::com::DispatchImpl<IProbe>> { };
// The counterpart to Probe: it offers IUnknown but no IDispatch, which makes the query for a
// dispatch pointer fail.
class PlainObject final : public zv7::com::ComObject<PlainObject, IUnknown> { };

TEST(VariantChangeType, InterfacesAmongThemselves)
{
    CComPtr<IProbe> probe(new Probe);
    CComVariant disp(static_cast<IDispatch*>(probe.p));
    Outcome unk = Convert(disp, VT_UNKNOWN);
    ASSERT_EQ(unk.hr, S_OK);
    // COM identity: an object must answer each query for IUnknown with the same pointer, so
    // comparing addresses shows that it is still the same object.
    EXPECT_EQ(unk.value.punkVal, static_cast<IUnknown*>(static_cast<IProbe*>(probe.p)));
    Outcome back = Convert(unk.value, VT_DISPATCH);
    ASSERT_EQ(back.hr, S_OK);
    EXPECT_NE(back.value.pdispVal, nullptr);

    CComPtr<IUnknown> plain(new PlainObject);
    // The failed query surfaces as a type mismatch and not as E_NOINTERFACE.
    EXPECT_EQ(Convert(CComVariant(plain.p), VT_DISPATCH).hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Convert(CComVariant(plain.p), VT_I4).hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Convert(CComVariant(plain.p), VT_BSTR).hr, DISP_E_TYPEMISMATCH);
}

TEST(VariantChangeType, ByteArraysAndTexts)
{
    const char bytes[] = {'A', 0, 'B', 0};
    CComVariant text;
    text.vt = VT_BSTR;
    // The length is counted in bytes, so the zeros inside the data are kept and the result does
    // not depend on the size of wchar_t.
    text.bstrVal = SysAllocStringByteLen(bytes, 4);
    Outcome arr = Convert(text, VT_ARRAY | VT_UI1);
    ASSERT_EQ(arr.hr, S_OK);
    LONG ub;
    SafeArrayGetUBound(arr.value.parray, 1, &ub);
    // The upper bound is inclusive: four bytes from lower bound 0 end at 3.
    EXPECT_EQ(ub, 3);
    Outcome back = Convert(arr.value, VT_BSTR);
    ASSERT_EQ(back.hr, S_OK);
    EXPECT_EQ(SysStringByteLen(back.value.bstrVal), 4u);
    EXPECT_EQ(std::memcmp(back.value.bstrVal, bytes, 4), 0);
    // Elements are not converted one by one, so a byte array does not become an array of another
    // type.
    EXPECT_EQ(Convert(arr.value, VT_ARRAY | VT_I4).hr, DISP_E_TYPEMISMATCH);
}

TEST(VariantChangeType, UnknownTypesAreRefused)
{
    CComVariant v(1);
    CComVariant out;
    // The target type itself is not supported, which has its own code, apart from a value that
    // cannot be converted.
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_DECIMAL), DISP_E_BADVARTYPE);
}

// Text to number and back for every numeric type.
TEST(VariantChangeType, RoundTripsThroughText)
{
    // The fractions are chosen to survive the trip: 0.375f is exact in binary, and -1234.5678 has
    // few enough digits for its text to lead back to the same double. The large unsigned values
    // would fail if they passed through the signed type of the same width.
    const CComVariant values[] = {
        CComVariant(static_cast<char>(-100)),
        CComVariant(static_cast<BYTE>(200)),
        CComVariant(static_cast<SHORT>(-30000)),
        CComVariant(static_cast<USHORT>(60000)),
        CComVariant(-2000000000),
        CComVariant(4000000000u),
        CComVariant(static_cast<LONGLONG>(-1234567890123LL)),
        CComVariant(static_cast<ULONGLONG>(12345678901234ULL)),
        CComVariant(0.375f),
        CComVariant(-1234.5678),
        CComVariant(true),
        CComVariant(false),
    };
    for (const CComVariant& v : values) {
        Outcome text = Convert(v, VT_BSTR);
        ASSERT_EQ(text.hr, S_OK);
        Outcome back = Convert(text.value, v.vt);
        ASSERT_EQ(back.hr, S_OK) << "vt " << v.vt;
        EXPECT_TRUE(back.value == v) << "vt " << v.vt;
    }
}

// The platform converts with the user's locale; this layer must not: the
// same texts come out and go in under a German locale.
TEST(VariantChangeType, GermanLocaleChangesNothing)
{
    const char* german = nullptr;
    // Systems spell the locale differently. setlocale returns null for a name it does not know, so
    // the first one that takes effect ends the search.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252"}) {
        if (std::setlocale(LC_ALL, name)) {
            german = name;
            break;
        }
    }
    if (!german)
        GTEST_SKIP() << "no German locale installed";
    // The temporary Outcome owns the string and lives until the comparison has finished.
    EXPECT_STREQ(Convert(CComVariant(1.5), VT_BSTR).value.bstrVal, L"1.5");
    EXPECT_DOUBLE_EQ(Convert(Text(L"2.25"), VT_R8).value.dblVal, 2.25);
    EXPECT_EQ(Convert(Text(L"2,25"), VT_R8).hr, DISP_E_TYPEMISMATCH);
    // The locale belongs to the whole process and would leak into later tests. The checks above
    // are EXPECTs for this reason: a failing ASSERT would return before this line.
    std::setlocale(LC_ALL, "C");
}

TEST(VarCmp, ComparesNumbersTextsAndNull)
{
    // one is VT_I4 and two is VT_R8, so the first comparisons also cross types.
    CComVariant one(1), two(2.0), text(L"b"), textA(L"a"), null;
    null.vt = VT_NULL;
    EXPECT_EQ(VarCmp(&one, &two, LOCALE_USER_DEFAULT, 0), VARCMP_LT);
    EXPECT_EQ(VarCmp(&two, &one, LOCALE_USER_DEFAULT, 0), VARCMP_GT);
    EXPECT_EQ(VarCmp(&one, &one, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
    EXPECT_EQ(VarCmp(&textA, &text, LOCALE_USER_DEFAULT, 0), VARCMP_LT);
    // Null is neither less, equal nor greater; a single null operand already gives this fourth
    // result.
    EXPECT_EQ(VarCmp(&one, &null, LOCALE_USER_DEFAULT, 0), VARCMP_NULL);
    // Converted to unsigned 64 bits, -1 would have the same bits as the large value and seem
    // equal. The comparison has to respect the sign.
    CComVariant big(static_cast<ULONGLONG>(18446744073709551615ULL)), minus(-1);
    EXPECT_EQ(VarCmp(&minus, &big, LOCALE_USER_DEFAULT, 0), VARCMP_LT);
    CComVariant numText(L"10");
    // The text is compared by its numeric value: 10 is greater than 2, while as texts "10" would
    // sort before "2".
    EXPECT_EQ(VarCmp(&numText, &two, LOCALE_USER_DEFAULT, 0), VARCMP_GT);
}

TEST(CComVariant, ConstructorsPickTheTypes)
{
    // A bool could also convert to an integer type. It must become VT_BOOL, with true stored as
    // -1.
    EXPECT_EQ(CComVariant(true).vt, VT_BOOL);
    EXPECT_EQ(CComVariant(true).boolVal, VARIANT_TRUE);
    EXPECT_EQ(CComVariant(static_cast<BYTE>(1)).vt, VT_UI1);
    EXPECT_EQ(CComVariant(static_cast<SHORT>(1)).vt, VT_I2);
    EXPECT_EQ(CComVariant(static_cast<USHORT>(1)).vt, VT_UI2);
    EXPECT_EQ(CComVariant(1).vt, VT_I4);
    EXPECT_EQ(CComVariant(1u).vt, VT_UI4);
    EXPECT_EQ(CComVariant(1.0f).vt, VT_R4);
    EXPECT_EQ(CComVariant(1.0).vt, VT_R8);
    EXPECT_EQ(CComVariant(L"x").vt, VT_BSTR);
    // Narrow text is widened to a BSTR, so users of the variant meet one text type only.
    EXPECT_EQ(CComVariant("x").vt, VT_BSTR);
    EXPECT_EQ(CComVariant(static_cast<LONGLONG>(1)).vt, VT_I8);
}

TEST(CComVariant, MoveLeavesTheSourceEmpty)
{
    CComVariant a(L"text");
    CComVariant b(std::move(a));
    // The string has changed hands, so the source must be empty or both destructors would free it.
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_STREQ(b.bstrVal, L"text");
    CComVariant c;
    c = std::move(b);
    EXPECT_EQ(b.vt, VT_EMPTY);
    EXPECT_STREQ(c.bstrVal, L"text");
}

}  // namespace
