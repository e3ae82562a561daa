// Copies the records the queries fill into the records of the database
// interface, whose texts and values become the caller's property.
//
// A copy that fails (out of memory) answers false and frees everything it
// had built, leaving the interface record empty: a caller never receives a
// half-filled record as a success.
#pragma once

#include "common/helperclass/T_ZV7_VALUE.h"
#include "hwdb/BrenkHWDBTypes.h"
#include "hwdb/HWDBRecords.h"

class CBrenkIdlConvert {
public:
    CBrenkIdlConvert() = default;
    virtual ~CBrenkIdlConvert() = default;

    bool ToModulInfo(T_ZV7_MODULINFO source, PQ_IF_ZV7ModulInfo* target) const;
    bool ToConfigInfo(PQ_IF_ZV7ConfigInfo source, PQ_IF_ZV7ConfigInfo* target) const;
    bool ToBMCPModule(T_ZV7_BMCP_MODULE source, T__IFZV7_CONFIG_BMCP_MODULE* target) const;
    bool ToValue(T_ZV7_VALUE source, PQ_IF_ZV7_VALUE* target) const;
    bool ToChoice(T_ZV7_CHOICE source, PQ__IF_ZV7Choice* target) const;
    bool ToOperationMode(T_ZV7_OPERATIONMODE source, PQ__IF_ZV7OperationMode* target) const;
    bool ToDBVersion(T_ZV7_DBVERSION source, PQ__IF_ZV7DBVersion* target) const;

    // Free the texts and values an interface record owns and leave it empty.
    static void Free(PQ_IF_ZV7ModulInfo* record);
    static void Free(PQ_IF_ZV7_VALUE* record);
    static void Free(PQ__IF_ZV7Choice* record);
    static void Free(PQ__IF_ZV7OperationMode* record);
    static void Free(PQ__IF_ZV7DBVersion* record);
};
