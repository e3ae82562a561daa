// What the test DTM and its channels share: the node's tag and container,
// the data set (device type, change counter, the children below its ports)
// and the switches its functions set for later calls.
#pragma once

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/CComPtr.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/fdt/IFrameContainer.h"

namespace zv7::frametest {

constexpr long kGatewayType = 1;
constexpr long kDeviceType = 2;
constexpr std::size_t kPortCount = 4;
// Releases, uploads and downloads report after this pause.
constexpr int kReportDelayMs = 5;

struct TestDtmShared {
    std::mutex lock;
    std::condition_variable stopped;
    bool stop = false;  // the DTM is being released: waiting functions end

    std::wstring tag;
    CComPtr<IFrameContainer> container;
    // The parent channel given at SetCommunication, until ReleaseCommunication.
    CComPtr<IFdtCommunication> communication;
    long type = 0;
    long changes = 0;
    long downloaded = 0;  // the change counter the device got at the last download
    long childChanges = 0;
    std::array<std::wstring, kPortCount> children;  // the child below each port
    bool failNextSave = false;
    bool hangNextRelease = false;

    // Threads of the DTM and its channels, joined when the DTM goes.
    std::vector<std::thread> workers;

    CComPtr<IFrameContainer> Container()
    {
        std::lock_guard<std::mutex> guard(lock);
        return container;
    }
    std::wstring Tag()
    {
        std::lock_guard<std::mutex> guard(lock);
        return tag;
    }
    template <class F>
    void Start(F body)
    {
        std::lock_guard<std::mutex> guard(lock);
        workers.emplace_back(std::move(body));
    }
    void JoinAll()
    {
        for (;;) {
            std::vector<std::thread> threads;
            {
                std::lock_guard<std::mutex> guard(lock);
                stop = true;
                threads.swap(workers);
            }
            stopped.notify_all();
            if (threads.empty())
                return;
            for (std::thread& thread : threads)
                if (thread.joinable())
                    thread.join();
        }
    }
};

// Text for an XML attribute value.
std::wstring XmlEscape(const std::wstring& text);

}  // namespace zv7::frametest
