// The station's change id as the central-module DTM keeps it: the id of the
// configuration the project holds, handed out anew for every change that
// goes to the station, committed or rolled back, taken over after an upload
// or an equal online compare, and compared with the id the station reports.
//
// The station sends and takes the id big-endian (b0 high). The diagnosis
// record holds it as 256·b0 + b1. current, committed and previous are kept
// in the order of the project's stream; the ids handed out (GetChangeId,
// GetNewChangeId) have their two bytes exchanged, so that a caller writing
// them low byte first puts them on the wire in the station's order.
//
// Lock order: the diagnosis object's lock before this object's. The
// diagnosis object calls SetStationChangeId under its own lock, so this
// object never asks the diagnosis while it holds its own.
#pragma once

#include "platform/com/Stream.h"
#include "servicebus/IChangeID.h"
#include "servicebus/IStationChangeId.h"

#include <mutex>

class IKPXDiagnosisSource;

class CChangeID final : public IChangeID, public IStationChangeId {
public:
    // The id of a new data set.
    static constexpr USHORT FirstId = 1;
    // Bytes of the id in the data set's stream.
    static constexpr ULONG StreamBytes = 2;

    // The diagnosis is not owned; without one the station's id is never consistent.
    explicit CChangeID(IKPXDiagnosisSource* diagnosis);
    ~CChangeID() override;
    CChangeID(const CChangeID&) = delete;
    CChangeID& operator=(const CChangeID&) = delete;

    HRESULT Commit(SHORT accept) override;
    HRESULT GetNewChangeId(SHORT force, USHORT* id) override;
    HRESULT IsChanged(SHORT* consistent, SHORT* reading) override;
    void SetStationChangeId(USHORT value) override;

    // An upload's id, b0 + 256·b1 of its answer: current, committed and
    // previous become 256·b0 + b1.
    void SetChangeId(USHORT value);
    // current, bytes exchanged; false only without out.
    bool GetChangeId(USHORT* out) const;
    // After an equal online compare: the station's id from a valid cyclic
    // diagnosis becomes current, committed and previous; otherwise nothing.
    void AdoptStationChangeId();

    // Two bytes, current low byte first; false when the stream fails.
    bool Save(IStream* stream) const;
    // Reads current and sets committed to it; false, nothing changed, on a short read.
    bool Load(IStream* stream);

private:
    static USHORT Exchange(USHORT value) { return static_cast<USHORT>((value >> 8) | (value << 8)); }

    IKPXDiagnosisSource* const m_diagnosis;
    mutable std::mutex m_lock;
    USHORT m_station = static_cast<USHORT>(~FirstId);
    USHORT m_current = FirstId;
    USHORT m_committed = FirstId;
    USHORT m_previous = FirstId;
    bool m_pending = false;
};
