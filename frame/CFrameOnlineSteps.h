// The frame's commands and answers around the station: the parent DP-V1
// channel of each root DTM and its settings, scans, bus address, diagnosis
// and HART live list through the DTMs' private interfaces, user-dialog
// rules, file answers and the record of started tools.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/CFrameCommand.h"
#include "frame/IFrameStepHost.h"
#include "platform/fdt/IFdtCommunication.h"

namespace zv7::frame {

class CFrameDpv1Channel;

class CFrameOnlineSteps {
public:
    // Installs the file answers and the observer of started tools for the
    // length of the run.
    explicit CFrameOnlineSteps(IFrameStepHost& host);
    ~CFrameOnlineSteps();
    CFrameOnlineSteps(const CFrameOnlineSteps&) = delete;
    CFrameOnlineSteps& operator=(const CFrameOnlineSteps&) = delete;

    // Whether the command is one of these steps.
    static bool Handles(const std::string& name);
    int Step(const FrameCommand& command);

    // Answers of the next file dialogs, in order; "-" cancels.
    void QueueFiles(const std::vector<std::string>& paths);

    // The parent channel handed to a root DTM; made at its first connect.
    // Null (and the reason) when the settings make none.
    CComPtr<IFdtCommunication> RootChannel(const std::wstring& tag, std::string& error);
    // A root's disconnect: what is open is aborted, the channel goes.
    void CloseRootChannel(const std::wstring& tag);
    void CloseAll();

private:
    int Channel(const FrameCommand& command);
    int Scan(const std::string& tag, const std::string& which);
    int SetAddress(const std::string& tag, const std::string& address);
    int Diagnosis(const std::string& tag);
    int Hll(const std::string& tag, const std::string& slot);

    struct Installed;
    IFrameStepHost& m_host;
    std::unique_ptr<Installed> m_installed;
    std::map<std::wstring, CComPtr<CFrameDpv1Channel>> m_channels;
};

}  // namespace zv7::frame
