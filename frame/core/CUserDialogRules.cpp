/*
 * Picks the button that answers a user message. Script rules, a fixed answer and an asker are
 * stored beforehand, in any order of calls, and each choice goes through them by rank until one
 * names a button. That button is then held against the set the message offers, and the message's
 * default takes over when it does not fit. One mutex guards the stored settings, but it is not
 * held while the asker runs.
 */
#include "frame/core/CUserDialogRules.h"

#include <algorithm>
#include <array>

#include "frame/core/CFrameCore.h"

namespace zv7::frame {

namespace {

struct ButtonEntry {
    const char* shortName;
    const wchar_t* fdtName;
};
constexpr std::array<ButtonEntry, 7> kButtons = {{{"yes", L"buttonYes"},
                                                  {"no", L"buttonNo"},
                                                  {"ok", L"buttonOk"},
                                                  {"cancel", L"buttonCancel"},
                                                  {"abort", L"buttonAbort"},
                                                  {"retry", L"buttonRetry"},
                                                  {"ignore", L"buttonIgnore"}}};

// An unknown set of buttons gives an empty list, so nothing counts as offered and Choose falls
// back to the default.
bool Offers(const UserMessage& message, const std::wstring& button)
{
    const auto offered = CUserDialogRules::OfferedButtons(message.buttons);
    return std::find(offered.begin(), offered.end(), button) != offered.end();
}

}  // namespace

std::optional<std::wstring> CUserDialogRules::ButtonName(const std::string& text)
{
    // Both spellings are compared exactly, case included: "yes" and "buttonYes" are found, "Yes"
    // is not.
    for (const ButtonEntry& entry : kButtons)
        if (text == entry.shortName || Widen(text) == entry.fdtName)
            return std::wstring(entry.fdtName);
    return std::nullopt;
}

std::vector<std::wstring> CUserDialogRules::OfferedButtons(const std::wstring& messageButtons)
{
    if (messageButtons == L"buttonsAbortRetryIgnore")
        return {L"buttonAbort", L"buttonRetry", L"buttonIgnore"};
    if (messageButtons == L"buttonsOk")
        return {L"buttonOk"};
    if (messageButtons == L"buttonsOkCancel")
        return {L"buttonOk", L"buttonCancel"};
    if (messageButtons == L"buttonsRetryCancel")
        return {L"buttonRetry", L"buttonCancel"};
    if (messageButtons == L"buttonsYesNo")
        return {L"buttonYes", L"buttonNo"};
    if (messageButtons == L"buttonsYesNoCancel")
        return {L"buttonYes", L"buttonNo", L"buttonCancel"};
    return {};
}

bool CUserDialogRules::AddRule(const std::string& match, const std::string& button)
{
    const auto name = ButtonName(button);
    if (!name)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // Rules are tried in the order they were added, so a broad match added early hides a narrower
    // one added later.
    m_rules.emplace_back(Widen(match), *name);
    return true;
}

bool CUserDialogRules::SetAnswer(const std::string& button, const std::wstring& status)
{
    const auto name = ButtonName(button);
    if (!name)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // Button and status change under one lock, so Choose cannot pair a new button with an old
    // status.
    m_answer = *name;
    m_answerStatus = status;
    return true;
}

void CUserDialogRules::SetAsker(Asker asker)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_asker = std::move(asker);
}

UserDialogChoice CUserDialogRules::Choose(const UserMessage& message) const
{
    std::optional<std::pair<std::wstring, std::string>> picked;
    std::wstring status = L"ok";
    Asker asker;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& [match, button] : m_rules)
            if (message.text.find(match) != std::wstring::npos || message.title.find(match) != std::wstring::npos) {
                picked = {button, "rule"};
                break;
            }
        if (!picked && m_answer) {
            picked = {*m_answer, "answer"};
            status = m_answerStatus;
        }
        if (!picked)
            asker = m_asker;
    }
    // The user is asked outside the lock: a dialog takes its time.
    if (!picked && asker)
        if (const auto button = asker(message))
            picked = {*button, "user"};
    // A button that is not offered goes straight to the default; lower-ranked sources get no
    // second try. With "buttonsYesNo", default "buttonNo" and a rule for "ok", the result is
    // "buttonNo" with "systemResponse".
    if (picked && Offers(message, picked->first))
        return {picked->first, status, picked->second};
    return {message.defaultButton.empty() ? L"nobutton" : message.defaultButton, L"systemResponse", "default"};
}

}  // namespace zv7::frame
