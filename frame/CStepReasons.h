// Why a step was refused or failed, and what the user does next, from what
// the frame knows of the run: the user level it asserts, whether the node
// has a connection in this run, the data-set locks it granted or refused,
// the DTMs' own messages during the step and the class registry in use.
#pragma once

#include <string>
#include <vector>

namespace zv7::frame {

class CStepReasons {
public:
    // The levels the DTMs take changes of their data sets at (uploads,
    // downloads, parameter writes) and bus addresses at.
    static constexpr const char* DataSetChangeLevel = "planningEngineer";
    static constexpr const char* AddressLevel = "operator";

    // "; it needs --level planningEngineer (this run has observer)" when the
    // run's level is below the one needed, else empty.
    static std::string LevelNeed(const std::wstring& runLevel, const char* needed);

    // The DTMs' messages joined into one reason: "the DTM reported: GRT1:
    // Setting of parameters failed!"; empty without any.
    static std::string Reported(const std::vector<std::string>& messages);

    // What the frame knows when an upload or a download was refused or failed.
    struct TransferFacts {
        bool upload = true;
        std::string tag;
        bool connected = false;  // the node's communication was set in this run
        std::wstring level;  // the run's --level
        bool lockRefusedByFrame = false;  // the script refused LockDataSet
        long locksHeld = 0;  // data-set locks the frame had granted before the step
    };
    // The reason and the next thing to do; empty when the frame knows none
    // (the DTM's own message then tells it).
    static std::string TransferReason(const TransferFacts& facts);

    // A ProgID the class registry does not know: the registry's folder and
    // that registering the library adds the class.
    static std::string NotRegistered(const std::string& progId, const char* what);
    // The class registry's folder as the messages name it.
    static std::string RegistryFolder();
};

}  // namespace zv7::frame
