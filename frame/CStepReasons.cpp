/*
 * Composes the sentences that tell a user why a step failed and what to do next. The texts come
 * from facts the caller hands in; only the registry texts look at the system, for the registry's
 * folder and file. TransferReason strings its clauses together with "; " and takes the user-level
 * clause from LevelNeed, and an empty result means that no reason was found.
 */
#include "frame/CStepReasons.h"

#include <array>
#include <filesystem>

#include "frame/core/CFrameCore.h"
#include "platform/com/Registry.h"

namespace zv7::frame {

namespace {

// The place in the list is the rank, so "maintenance" (2) falls short of "planningEngineer" (3).
// An unknown word ranks 0, like "observer".
int LevelRank(const std::string& level)
{
    static constexpr std::array<const char*, 4> kLevels = {"observer", "operator", "maintenance", "planningEngineer"};
    for (std::size_t i = 0; i < kLevels.size(); ++i)
        if (level == kLevels[i])
            return static_cast<int>(i);
    return 0;
}

}  // namespace

// The text begins with "; " because it continues a sentence; a caller with nothing before it must
// supply the opening words.
std::string CStepReasons::LevelNeed(const std::wstring& runLevel, const char* needed)
{
    const std::string level = Narrow(runLevel);
    if (LevelRank(level) >= LevelRank(needed))
        return {};
    return std::string("; it needs --level ") + needed + " (this run has " + level + ")";
}

std::string CStepReasons::Reported(const std::vector<std::string>& messages)
{
    std::string text;
    for (const std::string& message : messages)
        text += (text.empty() ? "the DTM reported: " : "; ") + message;
    return text;
}

std::string CStepReasons::TransferReason(const TransferFacts& facts)
{
    const std::string step = facts.upload ? "upload" : "download";
    std::string reason;
    if (!facts.connected)
        // Each run of the frame starts without connections.
        reason = "\"" + facts.tag + "\" has no connection in this run: put \"connect\" before \"" + step + " " +
                 facts.tag + "\" in the same run (zv7frame run SCRIPT)";
    const std::string level = LevelNeed(facts.level, DataSetChangeLevel);
    // Without a connection clause before it, the level clause gets an opening about the lock to
    // attach to.
    if (!level.empty())
        reason += (reason.empty() ? "the " + step + " takes the data set's lock" : std::string()) + level;
    // A refusal by the script outranks a lock already held, and a held lock is named only when the
    // level suffices. With locksHeld 1 and too low a level, the user reads of the level alone.
    if (facts.lockRefusedByFrame)
        reason += (reason.empty() ? "" : "; ") + std::string("the data set's lock was refused by the script's "
                                                             "\"refuse LockDataSet\" (\"grant LockDataSet\" gives it)");
    else if (facts.locksHeld > 0 && level.empty())
        reason += (reason.empty() ? "" : "; ") + std::string("the data set of \"") + facts.tag +
                  "\" was locked already (an open page or a running transfer holds it): close that first";
    return reason;
}

std::string CStepReasons::RegistryFolder()
{
    return zv7::com::CRegistry::Folder();
}

std::string CStepReasons::NotRegistered(const std::string& progId, const char* what)
{
    const std::string folder = RegistryFolder();
    // With the error code given, exists does not throw; a failed check yields false and so reads
    // as a registry without classes.
    std::error_code code;
    const bool empty = !std::filesystem::exists(zv7::com::CRegistry::FilePath(), code);
    std::string text = "\"" + progId + "\" is no registered " + what + " in the class registry \"" + folder + "\"";
    if (empty)
        text += ", which holds no classes (ZV7_REGISTRY names the registry's folder)";
    return text + "; \"zv7frame register LIBRARY\" with the library that serves it adds it";
}

}  // namespace zv7::frame
