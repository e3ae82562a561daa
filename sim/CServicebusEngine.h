// The station's answers to service-bus telegrams: reads of the station
// objects (status, identification list, configuration, parameter image,
// module data, HART live list, order numbers) and the writes of
// configuration, parameters and signal outputs. Works on bytes only, so it
// is tested without sockets; the server feeds it one telegram at a time.
// Guards its model itself: answers and snapshots may come from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/helperclass/CCriticalSection.h"
#include "platform/win/WinTypes.h"
#include "sim/CStationModel.h"

namespace zv7sim {

class CServicebusEngine {
public:
    // The one-byte acknowledgement of a write.
    static constexpr BYTE Acknowledgement = 0xE5;
    // Set in the function code of an error answer.
    static constexpr BYTE ErrorFlag = 0x80;
    // Fills the order-number entries after the end of the list.
    static constexpr BYTE ListEnd = 0xCC;

    // Station error codes of an error answer.
    static constexpr BYTE ErrorConfigurationData = 2;
    static constexpr BYTE ErrorParameterData = 4;
    static constexpr BYTE ErrorSignalAddress = 251;
    static constexpr BYTE ErrorModuleAddress = 252;
    static constexpr BYTE ErrorLengthByte = 253;
    static constexpr BYTE ErrorControlByte = 254;
    static constexpr BYTE ErrorFunctionCode = 255;

    explicit CServicebusEngine(CStationModel station);
    CServicebusEngine(const CServicebusEngine&) = delete;
    CServicebusEngine& operator=(const CServicebusEngine&) = delete;

    // How many bytes the telegram at the front of the received bytes has,
    // by its own structure; 0 while too few bytes are there to tell. A
    // telegram with an unknown control byte has no length of its own: it is
    // taken as everything received so far.
    static std::size_t TelegramLength(const BYTE* bytes, std::size_t count);

    // The answer to one whole telegram.
    std::vector<BYTE> Answer(const std::vector<BYTE>& telegram);
    // The function code a telegram asks for, also for one the station refuses.
    static BYTE FunctionCodeOf(const std::vector<BYTE>& telegram);
    // The error answer with the given station error code for a telegram.
    static std::vector<BYTE> ErrorAnswer(const std::vector<BYTE>& telegram, BYTE errorCode);

    // Changes the station while it runs, as a control line names it:
    //   set change-id N          the station's change id (0-65535)
    //   set state PRIMARY SECONDARY  the two central modules' state bytes (0-255)
    //   set errors MASK          the module error bits (bit n: slot n), up to 0xFFFFFF
    // Numbers are decimal or 0x hexadecimal. False with a message, nothing
    // changed, for a line that does not parse.
    bool Control(const std::string& line, std::string& error);

    // A copy of the station as it stands now.
    CStationModel Snapshot();

private:
    std::vector<BYTE> AnswerRead(const std::vector<BYTE>& telegram);
    std::vector<BYTE> AnswerModuleRead(const std::vector<BYTE>& telegram);
    std::vector<BYTE> AnswerImageWrite(const std::vector<BYTE>& telegram);
    std::vector<BYTE> AnswerSignalWrite(const std::vector<BYTE>& telegram);
    std::vector<BYTE> StationStatus() const;
    std::vector<BYTE> OrderNumbers() const;

    CCriticalSection m_lock;
    CStationModel m_station;
};

}  // namespace zv7sim
