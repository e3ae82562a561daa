// The one place where a data set's own records (ZV7DataSetRecords.h, the
// value record T_ZV7_VALUE) meet the interface records that the private
// interfaces pass to the user interface and between the two gateway DTMs.
// Stateless: the DTM object and the central module's child handler each
// hold one.
//
// Every conversion fills a target the caller provides and answers whether
// it could: a failing one frees what it allocated and leaves its target
// cleared (zero, null texts, empty values), never half filled. Texts towards
// an interface record are new BSTRs and VARIANTs deep copies, which the
// receiver frees (Free below). An optional part is copied only when its
// valid flag is 1; its flag is copied always. Enumerated values outside the
// target's range leave the target field at 0.
#pragma once

#include "dtmcore/T_STRING_TABLE.h"
#include "dtmcore/ZV7DataSetRecords.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"
#include "platform/fdt/T_IF_DIAGNOSIS.h"
#include "platform/fdt/T_IF_HLL_DATA.h"
#include "platform/fdt/T_IF_PARAMETER.h"
#include "platform/fdt/T_IF_PROPERTIES.h"
#include "platform/fdt/T_IF_SIGNAL.h"

class CZV7InterfaceConverter {
public:
    // The about texts: product, version, then the database's version text,
    // then FDT version, maker, support address and two web addresses.
    static constexpr int AboutTexts = 7;

    // Values of the parameter, signal and diagnosis pages.
    bool Convert(const T_ZV7_VALUE& from, T_IF_PARAMETER* to) const;
    // Handle, value and choice part; the choice text is not read.
    bool Convert(const T_IF_PARAMETER_VALUE& from, T_ZV7_VALUE* to) const;
    bool Convert(const T_ZV7_VALUE& from, T_IF_SIGNAL* to) const;
    // The signal's settings; the choice part is marked not valid.
    bool Convert(const T_IF_SIGNAL_VALUE& from, T_ZV7_VALUE* to) const;
    // Icons other than 1 to 5 become 0.
    bool Convert(const T_ZV7_VALUE& from, T_IF_DIAGNOSIS* to) const;
    bool Convert(const T_CHOICE_ENTRY& from, T_IF_CHOICE* to) const;
    bool Convert(const T_OPERATION_MODE_ENTRY& from, T_IF_OPERATION_MODE* to) const;
    bool Convert(const T_KPX_DIAGNOSIS& from, T_IF_STATION_STATE* to) const;

    // The about texts from the string table in the language (0 German,
    // 1 English; any other gives empty texts), firstTextId and the next
    // one, the database's version text, then firstTextId + 2 to + 6. The
    // second flag is 1 exactly when privateDialogs is -1.
    bool ConvertAboutInfo(const T_STRING_TABLE* strings, LONG language, LONG firstTextId, const T_ID_TEXT& database,
                          BYTE flag1, VARIANT_BOOL privateDialogs, T_IF_ABOUT_INFO* to) const;

    bool Convert(const T_COMMENT& from, T_IF_COMMENT* to) const;
    bool Convert(const T_IF_COMMENT& from, T_COMMENT* to) const;
    // A line count outside 0 to 16 fails.
    bool Convert(const T_MODUL_LABEL& from, T_IF_MODUL_LABEL* to) const;
    bool Convert(const T_IF_MODUL_LABEL& from, T_MODUL_LABEL* to) const;
    bool Convert(const T_LABEL_PRINT_SETTINGS& from, T_IF_LABEL_SETTINGS* to) const;
    // The printing-allowed and read-only flags are answered only.
    bool Convert(const T_IF_LABEL_SETTINGS& from, T_LABEL_PRINT_SETTINGS* to) const;
    bool Convert(const T_DTM_STATUS& from, T_IF_STATUS* to) const;
    // Status 1 with the text when found, else 0 and a null text.
    bool Convert(const T_HWDB_TEXT& from, T_IF_TEXT* to) const;
    bool Convert(const T_DEVICE_INFO& from, T_IF_DEVICE_INFO* to) const;
    bool Convert(const T_IF_DEVICE_INFO& from, T_DEVICE_INFO* to) const;
    bool Convert(const T_MODUL_RECORD& from, T_IF_MODUL_INFO* to) const;
    bool Convert(const T_IF_MODUL_INFO& from, T_MODUL_RECORD* to) const;
    bool Convert(const T_COMPARE_TEXT& from, T_IF_COMPARE_TEXT* to) const;
    bool Convert(const T_IM_LIST_ENTRY& from, T_IF_IM_INFORMATION* to) const;
    bool Convert(const T_DEVICE_NAME& from, T_IF_NAME* to) const;
    bool Convert(const T_SIGNAL_LIST_ENTRY& from, T_IF_SIGNAL_LIST_ENTRY* to) const;
    bool Convert(const T_IF_SIGNAL_LIST_ENTRY& from, T_SIGNAL_LIST_ENTRY* to) const;
    // A count outside 0 to 18 fails.
    bool Convert(const T_ZV7_BMCP_MODULE& from, T_IF_BMCP_CONFIG* to) const;
    bool Convert(const T_IF_BMCP_CONFIG& from, T_ZV7_BMCP_MODULE* to) const;
    bool Convert(const T_REGISTER_COIL_PAIR& from, T_IF_REGISTER_COIL_RANGES* to) const;
    bool Convert(const T_IF_REGISTER_COIL_RANGES& from, T_REGISTER_COIL_PAIR* to) const;
    bool Convert(const T_OPTIONAL_TEXT& from, T_IF_SIGNAL_ITEM* to) const;
    bool Convert(const T_IF_SIGNAL_ITEM& from, T_OPTIONAL_TEXT* to) const;
    bool CopyConfigBlock(const BYTE* from, T_CONFIG_BLOCK* to) const;
    bool CopyConfigBlock(const T_CONFIG_BLOCK& from, BYTE* to) const;
    bool CopyParameterBlock(const BYTE* from, T_PARAMETER_BLOCK* to) const;
    bool CopyParameterBlock(const T_PARAMETER_BLOCK& from, BYTE* to) const;

    // Frees the texts and values of an interface record and clears it.
    static void Free(T_IF_PARAMETER* record);
    static void Free(T_IF_PARAMETER_VALUE* record);
    static void Free(T_IF_SIGNAL* record);
    static void Free(T_IF_SIGNAL_VALUE* record);
    static void Free(T_IF_DIAGNOSIS* record);
    static void Free(T_IF_CHOICE* record);
    static void Free(T_IF_OPERATION_MODE* record);
    static void Free(T_IF_STATION_STATE* record);
    static void Free(T_IF_ABOUT_INFO* record);
    static void Free(T_IF_COMMENT* record);
    static void Free(T_IF_MODUL_LABEL* record);
    static void Free(T_IF_LABEL_SETTINGS* record);
    static void Free(T_IF_STATUS* record);
    static void Free(T_IF_TEXT* record);
    static void Free(T_IF_DEVICE_INFO* record);
    static void Free(T_IF_MODUL_INFO* record);
    static void Free(T_IF_COMPARE_TEXT* record);
    static void Free(T_IF_IM_INFORMATION* record);
    static void Free(T_IF_NAME* record);
    static void Free(T_IF_SIGNAL_LIST_ENTRY* record);
    static void Free(T_IF_BMCP_CONFIG* record);
    static void Free(T_IF_REGISTER_COIL_RANGES* record);
    static void Free(T_IF_SIGNAL_ITEM* record);
};
