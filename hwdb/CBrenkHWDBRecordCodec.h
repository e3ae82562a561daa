// The records of the database interface on the server channel, field by
// field in their declared order. Reading fills a zeroed record whose texts
// and values then belong to the reader; a failed read frees what it had
// filled and leaves the record empty (CBrenkIdlConvert::Free frees a record).
#pragma once

#include "hwdb/BrenkHWDBTypes.h"
#include "platform/com/CWireReader.h"
#include "platform/com/CWireWriter.h"

class CBrenkHWDBRecordCodec {
public:
    // Values whose type the channel does not carry fail the write.
    static bool Write(zv7::com::CWireWriter& out, const PQ_IF_ZV7ModulInfo& record);
    static bool Write(zv7::com::CWireWriter& out, const PQ_IF_ZV7ConfigInfo& record);
    static bool Write(zv7::com::CWireWriter& out, const T__IFZV7_CONFIG_BMCP_MODULE& record);
    static bool Write(zv7::com::CWireWriter& out, const PQ__IF_ZV7Choice& record);
    static bool Write(zv7::com::CWireWriter& out, const PQ__IF_ZV7OperationMode& record);
    static bool Write(zv7::com::CWireWriter& out, const PQ__IF_ZV7DBVersion& record);
    static bool Write(zv7::com::CWireWriter& out, const PQ_IF_ZV7_VALUE& record);

    static bool Read(zv7::com::CWireReader& in, PQ_IF_ZV7ModulInfo* record);
    static bool Read(zv7::com::CWireReader& in, PQ_IF_ZV7ConfigInfo* record);
    static bool Read(zv7::com::CWireReader& in, T__IFZV7_CONFIG_BMCP_MODULE* record);
    static bool Read(zv7::com::CWireReader& in, PQ__IF_ZV7Choice* record);
    static bool Read(zv7::com::CWireReader& in, PQ__IF_ZV7OperationMode* record);
    static bool Read(zv7::com::CWireReader& in, PQ__IF_ZV7DBVersion* record);
    static bool Read(zv7::com::CWireReader& in, PQ_IF_ZV7_VALUE* record);
};
