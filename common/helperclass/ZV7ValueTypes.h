// The enumerations of the hardware database's value record, shared by the
// database server, its client proxy and the DTMs' own value record.
#pragma once

enum PQ_IF_ZV7VALUE_DATATYP : int {
    PQ_IF_ZV7VALUE_DATATYP_BOOLEAN = 1,
    PQ_IF_ZV7VALUE_DATATYP_I8 = 2,
    PQ_IF_ZV7VALUE_DATATYP_I16 = 3,
    PQ_IF_ZV7VALUE_DATATYP_I32 = 4,
    PQ_IF_ZV7VALUE_DATATYP_U8 = 5,
    PQ_IF_ZV7VALUE_DATATYP_U16 = 6,
    PQ_IF_ZV7VALUE_DATATYP_U32 = 7,
    PQ_IF_ZV7VALUE_DATATYP_FLOATIEEE = 8,
    PQ_IF_ZV7VALUE_DATATYP_STRING = 13,
    PQ_IF_ZV7VALUE_DATATYP_OCTEDSTRING = 14,
    PQ_IF_ZV7VALUE_DATATYP_BITAREA = 15,
};

enum E_IF_ZV7_CHECKBOX : int {
    E_IF_ZV7_CHECKBOX_NONE = 0,
    E_IF_ZV7_CHECKBOX_ANALOG = 1,
    E_IF_ZV7_CHECKBOX_DIGITAL = 2,
};

enum E_IF_ZV7_CHECKBOX_SELECTION : int {
    E_IF_ZV7_CHECKBOX_NONE_SELECTED = 0,
    E_IF_ZV7_CHECKBOX_0_SELECTED = 1,
    E_IF_ZV7_CHECKBOX_50_SELECTED = 2,
    E_IF_ZV7_CHECKBOX_100_SELECTED = 3,
};

enum E_IF_ZV7_ICON : int {
    E_IF_ZV7_ICON_FAILURE = 0,
    E_IF_ZV7_ICON_FUNCTIONAL_CHECK = 1,
    E_IF_ZV7_ICON_OFF_SPECIFICATION = 2,
    E_IF_ZV7_ICON_MAINTENANCE_REQUIRED = 3,
    E_IF_ZV7_ICON_OUTPUT_VALID_SIGNAL = 4,
    E_IF_ZV7_ICON_DIAGNOSIS_DEACTIVATED = 5,
};

// How a value is shown to the user (the catalogue's "Anzeige" column of a
// value row). Any number the catalogue holds that is not listed here shows
// the value as its data type says.
enum E_ZV7_VALUE_DISPLAY : int {
    E_ZV7_VALUE_DISPLAY_NUMBER = 0,
    // A firmware version: the high byte is the major, the next the minor
    // version ("1.2"); a non-zero low word follows as a third part.
    E_ZV7_VALUE_DISPLAY_VERSION = 1,
};
