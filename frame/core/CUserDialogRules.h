// How the frame answers a DTM's user dialog without a user: the first
// script rule whose text is found in the message's text or title, then the
// --answer button, then the asker a run with windows installs, else the
// message's default. A button the message does not offer gives the default.
// Rules and the asker may change while DTM threads ask: guarded.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/core/FrameDocuments.h"

namespace zv7::frame {

struct UserDialogChoice {
    std::wstring button;  // the FDT name ("buttonYes"); "nobutton" when none
    std::wstring status;  // "ok" (a rule, --answer or the user) or "systemResponse" (the default)
    std::string source;  // "rule", "answer", "user" or "default"
};

class CUserDialogRules {
public:
    // The FDT button name of a short name (yes, no, ok, cancel, abort,
    // retry, ignore) or of an FDT name; nullopt for anything else.
    static std::optional<std::wstring> ButtonName(const std::string& text);
    // The buttons a messageButtons value offers ("buttonsYesNo": yes, no).
    static std::vector<std::wstring> OfferedButtons(const std::wstring& messageButtons);

    // False for a button that is no button name.
    bool AddRule(const std::string& match, const std::string& button);
    // The status sent with the answer is "ok" unless given (a test playing
    // a frame that denies the dialog).
    bool SetAnswer(const std::string& button, const std::wstring& status = L"ok");
    // Asked after rules and --answer; nullopt (or an offered-less button)
    // gives the default. Installed by a run with windows.
    using Asker = std::function<std::optional<std::wstring>(const UserMessage& message)>;
    void SetAsker(Asker asker);

    UserDialogChoice Choose(const UserMessage& message) const;

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<std::wstring, std::wstring>> m_rules;  // match, button
    std::optional<std::wstring> m_answer;
    std::wstring m_answerStatus = L"ok";
    Asker m_asker;
};

}  // namespace zv7::frame
