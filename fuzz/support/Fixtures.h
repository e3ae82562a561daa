// The source tree's fixtures as several targets read them once per process.
#pragma once

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "fuzz/support/FuzzSupport.h"
#include "sim/CStationLoader.h"

namespace zv7fuzz {

// The FDT document object over the frame's schema set.
inline FDTXMLMsg& FdtDocuments()
{
    static FDTXMLMsg documents(CComBSTR((SourcePath("frame/schemas") / "").wstring()));
    return documents;
}

// The simulator's demonstration station.
inline const zv7sim::CStationModel& DemoStation()
{
    static const zv7sim::CStationModel station = [] {
        zv7sim::CStationModel model;
        std::string error;
        if (!zv7sim::CStationLoader::LoadFile(SourcePath("sim/stations/demo.json").string(), model, error))
            Fail(error.c_str(), __FILE__, __LINE__);
        return model;
    }();
    return station;
}

}  // namespace zv7fuzz
