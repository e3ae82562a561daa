// The read loop the signal and diagnosis readers share: ask the DTM for one
// record after the other until it answers something other than a record.
#pragma once

#include <thread>

#include "dlgs/ReaderRecords.h"

// call(first, record, status) asks for the next record (the first-call flag
// set on the first call only); onRecord(record) takes each delivered one.
// Answers 2 for a failed call; 0, 2, 3 or 4 as the DTM answered them (busy
// after giving the DTM's worker the rest of the time slice); any other
// status is asked again at once, up to the limit, then 3.
template <class Received, class Call, class OnRecord>
LONG ReadRecords(Call&& call, OnRecord&& onRecord)
{
    BYTE first = 1;
    int again = 0;
    for (;;) {
        Received record;
        LONG status = ReadStatus::Failed;
        if (call(first, record.r, status) != S_OK)
            return ReadStatus::Failed;
        first = 0;
        switch (status) {
        case ReadStatus::Record: onRecord(record.r); break;
        case ReadStatus::Busy: std::this_thread::yield(); return status;
        case ReadStatus::NotReady:
        case ReadStatus::Failed:
        case ReadStatus::End: return status;
        default:
            if (++again >= AgainAtOnceLimit)
                return ReadStatus::Busy;
        }
    }
}
