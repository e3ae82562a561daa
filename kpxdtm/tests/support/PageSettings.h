// The comment and label settings as the central module's pages hand them
// to the data set: the interface records, turned into the data set's by
// the DTM's converter, and stored under the page's lock.
#pragma once

#include "dtmcore/CZV7InterfaceConverter.h"
#include "kpxdtm/CKPXParameter.h"

#include <gtest/gtest.h>

namespace kpx_page_test {

// Comment texts "one", "two", "three"; printer "PDF", font "Arial", size 8,
// left margin 15, top margin 10.
inline void StorePageSettings(CKPXParameter& dataSet)
{
    CZV7InterfaceConverter converter;
    T_IF_COMMENT page{};
    page.text1 = SysAllocString(L"one");
    page.bMoreTexts = 1;
    page.text2 = SysAllocString(L"two");
    page.text3 = SysAllocString(L"three");
    T_COMMENT comment;
    ASSERT_TRUE(converter.Convert(page, &comment));
    CZV7InterfaceConverter::Free(&page);
    ASSERT_TRUE(dataSet.SetComment(comment));
    T_IF_LABEL_SETTINGS labels{};
    labels.printerName = SysAllocString(L"PDF");
    labels.fontName = SysAllocString(L"Arial");
    labels.fontSize = 8;
    labels.leftMargin = 15;
    labels.topMargin = 10;
    T_LABEL_PRINT_SETTINGS settings;
    ASSERT_TRUE(converter.Convert(labels, &settings));
    CZV7InterfaceConverter::Free(&labels);
    VARIANT_BOOL granted = VARIANT_FALSE;
    ASSERT_TRUE(dataSet.LockDataSet(&granted));
    ASSERT_TRUE(dataSet.SetLabelSettings(settings));
    ASSERT_TRUE(dataSet.UnlockDataSet(&granted));
}

}  // namespace kpx_page_test
