// The frame's answer switches: which of its grantable calls a script (or a
// test playing the frame) refuses. A refused call answers S_OK with result
// 0, or E_FAIL where the method has no result.
//
// Tests that play a frame with faults go further: any method of the
// containers can be made to fail with a given HRESULT (recorded, and doing
// nothing else), and any frame interface can be withheld from the DTMs.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/com/HResult.h"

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

    // Every later call of the method ("LockDataSet", "Begin", ...) answers
    // failure; S_OK clears it.
    void Fail(const std::string& method, HRESULT failure);
    std::optional<HRESULT> Failure(const std::string& method) const;

    // The containers answer E_NOINTERFACE for the interface ("IFrameEvents").
    void Withhold(const std::string& interfaceName, bool withheld = true);
    bool IsWithheld(const std::string& interfaceName) const;

private:
    mutable std::mutex m_lock;
    std::set<std::string> m_refused;
    std::map<std::string, HRESULT> m_failures;
    std::set<std::string> m_withheld;
};

}  // namespace zv7::frame
