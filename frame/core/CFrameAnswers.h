// The frame's answer switches: which of its grantable calls a script (or a
// test playing the frame) refuses. A refused call answers S_OK with result
// 0, or E_FAIL where the method has no result.
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace zv7::frame {

class CFrameAnswers {
public:
    // The methods that can be refused: SaveRequest, LockDataSet,
    // UnlockDataSet, OnFunctionChanged, OnPreparedToRelease, OpenGUIRequest,
    // UserDialog, Begin.
    static bool IsSwitchable(const std::string& method);

    // False for a method that cannot be switched.
    bool Refuse(const std::string& method);
    bool Grant(const std::string& method);
    bool IsRefused(const std::string& method) const;

private:
    mutable std::mutex m_lock;
    std::set<std::string> m_refused;
};

}  // namespace zv7::frame
