#include "frame/core/CFrameAnswers.h"

#include <array>
#include <string_view>

namespace zv7::frame {

namespace {
constexpr std::array<std::string_view, 8> kSwitchable = {
    "SaveRequest",         "LockDataSet",    "UnlockDataSet", "OnFunctionChanged",
    "OnPreparedToRelease", "OpenGUIRequest", "UserDialog",    "Begin"};
}

bool CFrameAnswers::IsSwitchable(const std::string& method)
{
    for (std::string_view name : kSwitchable)
        if (name == method)
            return true;
    return false;
}

bool CFrameAnswers::Refuse(const std::string& method)
{
    if (!IsSwitchable(method))
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_refused.insert(method);
    return true;
}

bool CFrameAnswers::Grant(const std::string& method)
{
    if (!IsSwitchable(method))
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_refused.erase(method);
    return true;
}

bool CFrameAnswers::IsRefused(const std::string& method) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_refused.count(method) != 0;
}

}  // namespace zv7::frame
