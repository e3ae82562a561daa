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
    // The station could not be reached while connecting: true when the
    // diagnosis is to tell the user ("no connection to KPX"), false when
    // the road to the station has told it already for this failure.
    virtual bool ClaimNoConnectionMessage() { return true; }

protected:
    ~IChangeIDEvents() = default;
};
