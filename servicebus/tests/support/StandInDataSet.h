// The central module's data set as the station diagnosis meets it, until
// the data set drives the diagnosis itself: records the change-id events,
// the station's change ids and the communication errors in order, and, as
// the data set does, switches the diagnosis' polling off at every
// communication error (unless the test asks it not to).
#pragma once

#include "servicebus/CZV7ServiceBusDiagnose.h"
#include "servicebus/IChangeIDEvents.h"
#include "servicebus/ICommunicationError.h"
#include "servicebus/IStationChangeId.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class StandInDataSet : public IChangeIDEvents, public ICommunicationError, public IStationChangeId {
public:
    struct Record {
        int changeIdChanged = 0;
        int diagnosisRead = 0;
        // Every SetCommunicationFault in order.
        std::vector<bool> faults;
        std::vector<USHORT> stationChangeIds;
        std::vector<std::wstring> errors;
    };

    CZV7ServiceBusDiagnose* diagnosis = nullptr;
    std::atomic<bool> switchOffOnError{true};
    // False: the road to the station has told "no connection" already.
    std::atomic<bool> noConnectionUntold{true};

    void OnChangeIDChanged() override
    {
        Change([](Record& r) { ++r.changeIdChanged; });
    }
    void OnDiagnosisRead() override
    {
        Change([](Record& r) { ++r.diagnosisRead; });
    }
    void SetCommunicationFault(bool fault) override
    {
        Change([&](Record& r) { r.faults.push_back(fault); });
    }
    bool ClaimNoConnectionMessage() override { return noConnectionUntold.exchange(false); }
    void SetStationChangeId(USHORT value) override
    {
        Change([&](Record& r) { r.stationChangeIds.push_back(value); });
    }
    void OnCommunicationError(BSTR text) override
    {
        Change([&](Record& r) { r.errors.emplace_back(text ? text : L""); });
        // The data set ends its online jobs and stops the polling, on this thread.
        if (switchOffOnError && diagnosis)
            diagnosis->SetCyclicRead(false);
    }

    Record Get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_record;
    }
    // Waits (at most 20 s) until the record satisfies the test.
    bool WaitFor(const std::function<bool(const Record&)>& test)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return test(m_record); });
    }

private:
    void Change(const std::function<void(Record&)>& change)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            change(m_record);
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Record m_record;
};
