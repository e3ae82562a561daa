// SAFEARRAY of bytes, variants and texts: create, bounds, access, get/put, destroy.
#include "platform/com/CComBSTR.h"
#include "platform/com/CComVariant.h"
#include "platform/com/SafeArray.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeArray, ByteVectorBoundsAndAccess)
{
    // 240 elements from lower bound 0 give the upper bound 0 + 240 - 1 = 239.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, 240);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(psa), 1u);
    LONG lb = -1, ub = -1;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lb), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &ub), S_OK);
    EXPECT_EQ(lb, 0);
    EXPECT_EQ(ub, 239);
    // Dimensions count from 1, so a vector has no dimension 2.
    EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lb), DISP_E_BADINDEX);
    VARTYPE vt;
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, VT_UI1);

    BYTE* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
    for (int i = 0; i < 240; ++i)
        data[i] = static_cast<BYTE>(i);
    // Between access and unaccess the array is locked. Destroy refuses and leaves it intact, so
    // psa and data stay usable.
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
    // Each unaccess needs an access before it; one too many is reported.
    EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);

    LONG index = 100;
    BYTE b = 0;
    EXPECT_EQ(SafeArrayGetElement(psa, &index, &b), S_OK);
    EXPECT_EQ(b, 100);
    b = 7;
    EXPECT_EQ(SafeArrayPutElement(psa, &index, &b), S_OK);
    EXPECT_EQ(static_cast<BYTE*>(psa->pvData)[100], 7);
    // 240 is the first index past the end, one above the upper bound.
    index = 240;
    EXPECT_EQ(SafeArrayGetElement(psa, &index, &b), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, LowerBoundOtherThanZero)
{
    // The second argument is the lower bound, the third the count: the valid indexes are 1 to 3.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 1, 3);
    LONG ub;
    SafeArrayGetUBound(psa, 1, &ub);
    EXPECT_EQ(ub, 3);
    LONG index = 0;
    LONG v = 5;
    EXPECT_EQ(SafeArrayPutElement(psa, &index, &v), DISP_E_BADINDEX);
    index = 3;
    EXPECT_EQ(SafeArrayPutElement(psa, &index, &v), S_OK);
    // Storage starts at the lower bound, so index 3 lies in slot 3 - 1 = 2.
    EXPECT_EQ(static_cast<LONG*>(psa->pvData)[2], 5);
    SafeArrayDestroy(psa);
}

TEST(SafeArray, TextsAreCopiedInAndOut)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
    CComBSTR text(L"Kanal 1");
    LONG index = 1;
    // For texts, put takes the BSTR itself, while get below takes the address of a BSTR. The array
    // stores a copy, so text still frees its own string.
    ASSERT_EQ(SafeArrayPutElement(psa, &index, text.m_str), S_OK);
    EXPECT_NE(static_cast<BSTR*>(psa->pvData)[1], text.m_str);
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(psa, &index, &out), S_OK);
    EXPECT_STREQ(out, L"Kanal 1");
    // The text from get is a copy that belongs to the caller.
    SysFreeString(out);
    index = 0;
    ASSERT_EQ(SafeArrayGetElement(psa, &index, &out), S_OK);
    EXPECT_EQ(out, nullptr) << "new elements are null texts";
    // Replacing frees the old text (the address sanitizer build would tell).
    CComBSTR other(L"Kanal 2");
    index = 1;
    ASSERT_EQ(SafeArrayPutElement(psa, &index, other.m_str), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, VariantsAreCopiedInAndOut)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    CComVariant values[] = {CComVariant(1), CComVariant(L"zwei"), CComVariant(3.0)};
    for (LONG i = 0; i < 3; ++i)
        ASSERT_EQ(SafeArrayPutElement(psa, &i, &values[i]), S_OK);
    for (LONG i = 0; i < 3; ++i) {
        // A new variant in each round releases the copy it received when it goes out of scope.
        CComVariant out;
        ASSERT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
        EXPECT_TRUE(out == values[i]);
    }
    VARIANT* data;
    ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_EQ(data[1].vt, VT_BSTR);
    // Without this the array would stay locked and the destroy at the end would fail.
    SafeArrayUnaccessData(psa);
    CComVariant holder(psa);  // a deep copy inside a VARIANT
    EXPECT_EQ(holder.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_NE(holder.parray, psa);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, TwoDimensionsLeftmostIndexFirst)
{
    // Each bound is a count followed by a lower bound.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 10}};  // [0..1][10..12]
    SAFEARRAY* psa = SafeArrayCreate(VT_I2, 2, bounds);
    ASSERT_NE(psa, nullptr);
    LONG lb, ub;
    SafeArrayGetLBound(psa, 2, &lb);
    SafeArrayGetUBound(psa, 2, &ub);
    EXPECT_EQ(lb, 10);
    EXPECT_EQ(ub, 12);
    SafeArrayGetUBound(psa, 1, &ub);
    EXPECT_EQ(ub, 1);
    for (LONG i = 0; i < 2; ++i)
        for (LONG j = 10; j < 13; ++j) {
            // Indexes stand in the order of the bounds, the first dimension first.
            LONG idx[2] = {i, j};
            SHORT v = static_cast<SHORT>(i * 100 + j);
            ASSERT_EQ(SafeArrayPutElement(psa, idx, &v), S_OK);
        }
    LONG idx[2] = {1, 11};
    SHORT v = 0;
    ASSERT_EQ(SafeArrayGetElement(psa, idx, &v), S_OK);
    // The value encodes its position: 1 * 100 + 11 = 111. Each of the six elements has a different
    // value, so a mixed-up offset would show.
    EXPECT_EQ(v, 111);
    SafeArrayDestroy(psa);
}

// A vector of count null texts with the text "x" at index at.
SAFEARRAY* TextVectorWithX(ULONG count, LONG at)
{
    // The caller owns the array and has to destroy it. The put copies the text, so the local
    // string may end with this function.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, count);
    CComBSTR text(L"x");
    SafeArrayPutElement(psa, &at, text.m_str);
    return psa;
}

TEST(SafeArray, CopyIsDeep)
{
    SAFEARRAY* psa = TextVectorWithX(1, 0);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    EXPECT_NE(static_cast<BSTR*>(copy->pvData)[0], static_cast<BSTR*>(psa->pvData)[0]);
    // The source goes first: if the copy shared its text, the next check would read freed memory.
    SafeArrayDestroy(psa);
    EXPECT_STREQ(static_cast<BSTR*>(copy->pvData)[0], L"x");
    SafeArrayDestroy(copy);
}

TEST(SafeArray, RedimGrowsAndShrinksTheVector)
{
    SAFEARRAY* psa = TextVectorWithX(2, 1);
    SAFEARRAYBOUND grow{5, 0};
    // Growing keeps the old elements and fills the new ones with null texts. The checks read
    // pvData anew, because the storage may have moved.
    ASSERT_EQ(SafeArrayRedim(psa, &grow), S_OK);
    LONG ub;
    SafeArrayGetUBound(psa, 1, &ub);
    EXPECT_EQ(ub, 4);
    EXPECT_STREQ(static_cast<BSTR*>(psa->pvData)[1], L"x");
    EXPECT_EQ(static_cast<BSTR*>(psa->pvData)[4], nullptr);
    // Shrinking to one element drops slot 1, which holds "x", so its text has to be freed here.
    SAFEARRAYBOUND shrink{1, 0};
    ASSERT_EQ(SafeArrayRedim(psa, &shrink), S_OK);
    SafeArrayDestroy(psa);
}

TEST(SafeArray, BoundsBeyondMemoryGiveNoArrayRatherThanAShortOne)
{
    // 2^31 cubed wraps to 0 in 64 bits: an array made from it would be far
    // smaller than its bounds.
    const SAFEARRAYBOUND huge[3] = {{0x80000000u, 0}, {0x80000000u, 0}, {0x80000000u, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 3, huge), nullptr);
    // Two of these bounds give 2^62 elements, which still fits in 64 bits. Multiplied by the size
    // of a VARIANT, a multiple of 4, the byte count wraps to 0, so that step needs its own check.
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);

    const SAFEARRAYBOUND small[2] = {{300, 0}, {3, 0}};
    SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, 2, small);
    ASSERT_NE(psa, nullptr);
    const SAFEARRAYBOUND grow{0xFFFFFFFFu, 0};
    // Redim changes the last dimension, here from 3 to 4294967295. With 300 in the first dimension
    // that would be about 1.3 * 10^12 variants.
    EXPECT_EQ(SafeArrayRedim(psa, &grow), E_OUTOFMEMORY);
    LONG ub = 0;
    SafeArrayGetUBound(psa, 2, &ub);
    EXPECT_EQ(ub, 2) << "a refused change keeps the array";
    SafeArrayDestroy(psa);
}

TEST(SafeArray, UnsupportedElementTypeGivesNoArray)
{
    EXPECT_EQ(SafeArrayCreateVector(VT_DECIMAL, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    // Destroying a null array succeeds, so a caller can clean up without testing whether the
    // creation worked.
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

}  // namespace
