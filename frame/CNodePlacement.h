// Where a node may go in the project's topology, in the FDT's own terms:
// a device type names the bus categories (protocols) it requires of the
// channel above it, a channel names those it supports, and the top of the
// project is the frame's own parent channel. So a station's central module
// (it needs PROFIBUS DP-V1) goes only at the top, and an I/O module (it
// needs the station's bus) only into a slot of a central module, without
// the frame knowing either kind by name. One check serves create and the
// loading of a project.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/core/FrameDocuments.h"

namespace zv7::frame {

class CNodePlacement {
public:
    // What the frame's parent channel offers a node at the top.
    static std::vector<BusCategory> OfferedAtTheTop();

    // Empty when the place offers every bus category the device type
    // requires; else why the node cannot go there and where it can go.
    // node: "KPX2" (the tag); place: the channel's path, empty for the top;
    // offered: nullopt when the channel gave no readable list (a DTM that
    // tells nothing of its protocols is taken as it is).
    // parentsOffering: nodes whose channels offer what the type requires,
    // named as the places it can go.
    static std::string Problem(const std::wstring& node, const std::wstring& progId, long deviceType,
                               const std::vector<BusCategory>& required, const std::wstring& place,
                               const std::optional<std::vector<BusCategory>>& offered,
                               const std::vector<std::wstring>& parentsOffering = {});

    // Whether offered holds every one of required.
    static bool OffersAll(const std::vector<BusCategory>& offered, const std::vector<BusCategory>& required);
};

}  // namespace zv7::frame
