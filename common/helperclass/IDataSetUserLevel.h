// The DTM data set's knowledge of the current FDT user: whether the user's
// level (observer 0, operator 1, maintenance 2, planning engineer 3) is at
// least the given one.
#pragma once

#include "platform/win/WinTypes.h"

class IDataSetUserLevel {
public:
    static constexpr LONG Observer = 0;
    static constexpr LONG Operator = 1;
    static constexpr LONG Maintenance = 2;
    static constexpr LONG PlanningEngineer = 3;

    virtual ~IDataSetUserLevel() = default;
    virtual bool HasUserLevel(LONG level) = 0;
};
