/*
 * Keeps three independent tables under one mutex: refused methods, forced failures and withheld
 * interfaces. Queries read the tables at the moment of the call, so a change works from the next
 * query on.
 */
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

// Only names in kSwitchable enter the set, compared with case. Refusing twice leaves one entry, so
// a single Grant undoes it.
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

// The name is not checked against kSwitchable, and a later failure replaces the earlier one. S_OK
// is erased, not stored, so a value from Failure is some other code; that can still be a success
// code such as S_FALSE.
void CFrameAnswers::Fail(const std::string& method, HRESULT failure)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (failure == S_OK)
        m_failures.erase(method);
    else
        m_failures[method] = failure;
}

std::optional<HRESULT> CFrameAnswers::Failure(const std::string& method) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_failures.find(method);
    if (found == m_failures.end())
        return std::nullopt;
    return found->second;
}

void CFrameAnswers::Withhold(const std::string& interfaceName, bool withheld)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (withheld)
        m_withheld.insert(interfaceName);
    else
        m_withheld.erase(interfaceName);
}

bool CFrameAnswers::IsWithheld(const std::string& interfaceName) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_withheld.count(interfaceName) != 0;
}

}  // namespace zv7::frame
