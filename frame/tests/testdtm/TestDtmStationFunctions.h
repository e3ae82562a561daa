// The test DTM's functions that reach beyond the frame's container: a
// question to the user, a file the user names, and the central module's
// identity check and diagnosis request over the parent channel it was given.
#pragma once

#include <memory>

#include "frame/tests/testdtm/TestDtmShared.h"

namespace zv7::frametest {

// 8: "Continue?" with yes and no, default no; true only for buttonYes given with status "ok".
bool AskToContinue(const std::shared_ptr<TestDtmShared>& shared);
// 14: connect, I&M0 call and read (slot 0 index 255), diagnosis call and
// read (slot 0 index 8), disconnect; the two read answers go out as error
// messages "I&M0 ..." and "SB ..." (hex digits, or "error").
bool ExchangeWithStation(const std::shared_ptr<TestDtmShared>& shared);
// 15: a save-file dialog; the tag is written into the chosen file.
bool SaveTagToChosenFile(const std::shared_ptr<TestDtmShared>& shared);

}  // namespace zv7::frametest
