// What the station diagnosis tells the central module's data set after each
// status answer. The data set implements it; the diagnosis object calls it on
// the service-bus answer thread, possibly while holding its own lock.
#pragma once

class IChangeIDEvents {
public:
    // The station's change id differs from the one seen at the last
    // configuration read.
    virtual void OnChangeIDChanged() = 0;
    // A status answer was decoded.
    virtual void OnDiagnosisRead() = 0;
    // true: the station stopped answering; false after a good answer.
    virtual void SetCommunicationFault(bool fault) = 0;

protected:
    ~IChangeIDEvents() = default;
};
