// The private interfaces as the DTM libraries and the user-interface library
// share them: one declaration per interface identifier, and the live-list
// record's raw layout.
#include "platform/fdt/IBRENK_Diagnostics.h"
#include "platform/fdt/IBRENK_GetHLL.h"
#include "platform/fdt/IBRENK_GetIMData.h"
#include "platform/fdt/IBRENK_Parameter.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess2.h"
#include "platform/fdt/IBRENK_Properties.h"
#include "platform/fdt/IBRENK_Properties2.h"
#include "platform/fdt/IBRENK_Signal.h"
#include "platform/fdt/IPQ_GUIEvent.h"
#include "platform/fdt/IPQ_GUIInterface.h"
#include "platform/fdt/IPQ_ISetDtmAddress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The size and offset are part of the contract between separately built libraries, so a changed
// field stops the build here instead of shifting the data at run time.
static_assert(sizeof(T_IF_HLL_DATA) == 68);
static_assert(offsetof(T_IF_HLL_DATA, channel) == 4);

// Holds an identifier in three forms: the text to search for in the headers, the GUID parsed from
// that text, and the constant the code uses.
struct Declared {
    const char* iid;
    GUID parsed;
    IID constant;
};
// Uses one literal for both the search text and the parsed GUID, so the two checks of the test
// cannot drift apart.
#define DECLARED(text, constant)                                                                                       \
    {                                                                                                                  \
        text, MakeGuid(text), constant                                                                                 \
    }

// The texts must be spelt as in the headers, upper-case letters included, since the search
// compares characters. A new private interface is checked only once it has a row here.
const Declared PrivateInterfaces[] = {
    DECLARED("92C59BFB-A2B1-4917-9B01-E8033309F796", IID_IPQ_GUIInterface),
    DECLARED("60784938-B303-4BD4-BDDD-52E808031056", IID_IPQ_GUIEvent),
    DECLARED("4FB495A4-B5BC-4650-A6AB-50B69CC19385", IID_IPQ_ISetDtmAddress),
    DECLARED("E449C4A6-BD44-4F5E-BFB3-68DFE3FA8415", IID_IBRENK_GetHLL),
    DECLARED("3E22FCA8-6965-4107-B7B5-05579F99F3E4", IID_IBRENK_GetIMData),
    DECLARED("764221DB-2820-430E-8A33-9542B0F82783", IID_IBRENK_Parameter),
    DECLARED("81E76B39-B517-4B41-B38D-91B7577375DC", IID_IBRENK_Signal),
    DECLARED("72193DAC-76C1-458C-AFEC-58471B6E0FDF", IID_IBRENK_Diagnostics),
    DECLARED("B0222DB8-2AA9-44A4-9A45-D8F07ED3466D", IID_IBRENK_PrivateOnlineAccess),
    DECLARED("B7513695-6233-4117-AF83-A292F410C235", IID_IBRENK_PrivateOnlineAccess2),
    DECLARED("D7FC6D5F-EB80-4719-8775-111D38F7A3E6", IID_IBRENK_Properties),
    DECLARED("4C4FC9DF-3EB6-46D2-8341-79BC330E9130", IID_IBRENK_Properties2),
};

// Joins the files lying directly in platform/fdt; subfolders are not entered. The order in which
// the folder lists them does not matter, because the test only counts hits. A missing folder
// throws and so fails the test.
std::string DeclarationsText()
{
    const auto folder = std::filesystem::path(ZV7_SOURCE_ROOT) / "platform" / "fdt";
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        all += text.str();
    }
    return all;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa". A GUID's text cannot overlap itself in a way that matters here.
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(PrivateInterfaces, EachIdentifierIsDeclaredOnceAndMatchesItsConstant)
{
    const std::string declarations = DeclarationsText();
    for (const auto& declared : PrivateInterfaces) {
        // A count of 0 means that the identifier is gone or spelt differently, 2 that a second
        // declaration has appeared. Comments are searched as well, so quoting an identifier in one
        // of these headers also raises the count.
        EXPECT_EQ(1u, Occurrences(declarations, declared.iid)) << declared.iid;
        // The count checks the headers' text only; this compares the value that the constant
        // really has.
        EXPECT_TRUE(IsEqualGUID(declared.parsed, declared.constant)) << declared.iid;
    }
}

}  // namespace
