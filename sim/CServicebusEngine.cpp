/*
 * Plays the station's side of the service bus on a station model held in memory. Answer checks
 * that a telegram is exactly one whole telegram, takes the lock and passes it on by control byte
 * to a read or write handler. Writes change the model, so later reads return what was written, and
 * Control changes the same model from text lines to imitate events in the station. The handlers
 * take no lock themselves and index the telegram without size checks of their own, so they rely on
 * Answer having done both. Refusals go through ErrorAnswer, which echoes the request's control
 * byte and flagged function code.
 */
#include "sim/CServicebusEngine.h"

#include <algorithm>
#include <sstream>

#include "common/helperclass/CCriticalSectionLock.h"

namespace zv7sim {

namespace {

// Control bytes of the telegrams the station knows.
constexpr BYTE ControlRead = 0x00;
constexpr BYTE ControlModuleRead = 0x40;
constexpr BYTE ControlImageWrite = 0x08;
constexpr BYTE ControlModuleWrite = 0x48;
constexpr BYTE ControlSignalWrite = 0x68;

// Function codes of the reads (second byte of a 00 telegram) and writes.
constexpr BYTE ReadStatus = 0x01;
constexpr BYTE ReadIdentification = 0x02;
constexpr BYTE ReadConfiguration = 0x03;
constexpr BYTE ReadParameters = 0x04;
constexpr BYTE ReadModuleData = 0x05;
constexpr BYTE ReadHartLiveList = 0x06;
constexpr BYTE ReadOrderNumbers = 0x07;
constexpr BYTE WriteConfiguration = 0x10;
constexpr BYTE WriteParameters = 0x11;
constexpr BYTE WriteOutputs = 0x12;

// Where the outputs of a module with a block-written format stand in its
// module data, and how many bytes the write carries.
struct OutputArea {
    BYTE format;
    std::size_t offset;
    std::size_t length;
};
// The length must match the write exactly. Format 0x61, for example, takes 4 bytes into module
// data bytes 5 to 8.
constexpr OutputArea OutputAreas[] = {
    {0x12, 9, 2}, {0x20, 1, 2}, {0x21, 3, 2}, {0x61, 5, 4}, {0x62, 9, 8}, {0x63, 17, 8}, {0x64, 21, 8},
};

std::vector<BYTE> DataAnswer(BYTE control, BYTE functionCode, const std::vector<BYTE>& data)
{
    std::vector<BYTE> answer;
    answer.reserve(3 + data.size());
    answer.push_back(control);
    answer.push_back(functionCode);
    answer.push_back(static_cast<BYTE>(data.size()));
    answer.insert(answer.end(), data.begin(), data.end());
    return answer;
}

}  // namespace

// The function code moves back as addressing is added: second byte in a plain telegram, third
// after a module address, fourth after module and signal. A telegram too short to hold it gives 0,
// so error answers can be built even for fragments.
BYTE CServicebusEngine::FunctionCodeOf(const std::vector<BYTE>& telegram)
{
    if (telegram.empty())
        return 0;
    switch (telegram[0]) {
    case ControlModuleRead:
    case ControlModuleWrite: return telegram.size() > 2 ? telegram[2] : 0;
    case ControlSignalWrite: return telegram.size() > 3 ? telegram[3] : 0;
    default: return telegram.size() > 1 ? telegram[1] : 0;
    }
}

CServicebusEngine::CServicebusEngine(CStationModel station) : m_station(std::move(station)) { }

// Returns 0 while the length cannot be told yet. For reads the result depends on the control byte
// alone and may exceed count, so the caller must compare the two before taking the telegram.
std::size_t CServicebusEngine::TelegramLength(const BYTE* bytes, std::size_t count)
{
    if (count == 0)
        return 0;
    // Position of the length byte of the writes; the data follow it.
    auto withLengthByte = [&](std::size_t position) -> std::size_t {
        // The length byte counts only the data after it: 08 10 05 has it at position 2, so the
        // telegram is 2 + 1 + 5 = 8 bytes.
        return count > position ? position + 1 + bytes[position] : 0;
    };
    switch (bytes[0]) {
    case ControlRead: return 2;
    case ControlModuleRead: return 3;
    case ControlImageWrite: return withLengthByte(2);
    case ControlModuleWrite: return withLengthByte(3);
    case ControlSignalWrite: return withLengthByte(4);
    // The length of an unknown telegram cannot be known, so everything received counts as one. It
    // then passes the length check in Answer and is refused for its control byte.
    default: return count;
    }
}

std::vector<BYTE> CServicebusEngine::ErrorAnswer(const std::vector<BYTE>& telegram, BYTE errorCode)
{
    const BYTE control = telegram.empty() ? 0 : telegram[0];
    // The 01 is the length of the data, which is the error code alone.
    return {control, static_cast<BYTE>(FunctionCodeOf(telegram) | ErrorFlag), 0x01, errorCode};
}

std::vector<BYTE> CServicebusEngine::Answer(const std::vector<BYTE>& telegram)
{
    // This comparison makes the fixed positions read by the handlers valid. It looks only at the
    // telegram, so it needs no lock.
    if (telegram.empty() || telegram.size() != TelegramLength(telegram.data(), telegram.size()))
        return ErrorAnswer(telegram, telegram.empty() ? ErrorControlByte : ErrorLengthByte);
    // Covers the whole handler, so a read cannot pick up a change id from one write and an image
    // from another.
    CCriticalSectionLock lock(&m_lock);
    switch (telegram[0]) {
    case ControlRead: return AnswerRead(telegram);
    case ControlModuleRead: return AnswerModuleRead(telegram);
    case ControlImageWrite: return AnswerImageWrite(telegram);
    case ControlModuleWrite:
    case ControlSignalWrite: return AnswerSignalWrite(telegram);
    default: return ErrorAnswer(telegram, ErrorControlByte);
    }
}

// The line is parsed in full before the lock is taken, so one that fits no form changes nothing.
// New values show from the next status read on.
bool CServicebusEngine::Control(const std::string& line, std::string& error)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    // A whole number within the limits, decimal or 0x hexadecimal, nothing
    // else on the word.
    auto number = [](const std::string& word, unsigned long high, unsigned long& value) {
        const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
        const std::string digits = hex ? word.substr(2) : word;
        // Eight digits at most keep std::stoul from overflowing, even for FFFFFFFF. A bare "0x" is
        // too short to count as hexadecimal and fails on the x.
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
            return false;
        // The base is passed explicitly so that leading zeros do not mean octal: "010" is 10.
        value = std::stoul(digits, nullptr, hex ? 16 : 10);
        return value <= high;
    };
    unsigned long first = 0;
    unsigned long second = 0;
    if (words.size() == 3 && words[0] == "set" && words[1] == "change-id" && number(words[2], 0xFFFF, first)) {
        CCriticalSectionLock lock(&m_lock);
        // Stored high byte first, the order in which it travels: 258 becomes 01 02.
        m_station.changeId = {static_cast<BYTE>(first >> 8), static_cast<BYTE>(first & 0xFF)};
        return true;
    }
    if (words.size() == 4 && words[0] == "set" && words[1] == "state" && number(words[2], 0xFF, first) &&
        number(words[3], 0xFF, second)) {
        CCriticalSectionLock lock(&m_lock);
        m_station.primaryState = static_cast<BYTE>(first);
        m_station.secondaryState = static_cast<BYTE>(second);
        return true;
    }
    // The limit is 24 bits because the status answer carries the module errors in three bytes.
    if (words.size() == 3 && words[0] == "set" && words[1] == "errors" && number(words[2], 0xFFFFFF, first)) {
        CCriticalSectionLock lock(&m_lock);
        m_station.moduleErrorBits = static_cast<DWORD>(first);
        return true;
    }
    error = "not a station line: '" + line + "'";
    return false;
}

// Copies the whole model under the lock, so the caller can examine it while connections go on
// changing the original.
CStationModel CServicebusEngine::Snapshot()
{
    CCriticalSectionLock lock(&m_lock);
    return m_station;
}

std::vector<BYTE> CServicebusEngine::AnswerRead(const std::vector<BYTE>& telegram)
{
    const BYTE control = telegram[0];
    const BYTE function = telegram[1];
    switch (function) {
    case ReadStatus: return DataAnswer(control, function, StationStatus());
    case ReadIdentification: return DataAnswer(control, function, m_station.identification);
    case ReadConfiguration: return DataAnswer(control, function, m_station.configuration);
    case ReadParameters: return DataAnswer(control, function, m_station.parameters);
    case ReadHartLiveList:
        return DataAnswer(control, function,
                          std::vector<BYTE>(m_station.hartLiveList.begin(), m_station.hartLiveList.end()));
    case ReadOrderNumbers: return DataAnswer(control, function, OrderNumbers());
    default: return ErrorAnswer(telegram, ErrorFunctionCode);
    }
}

std::vector<BYTE> CServicebusEngine::AnswerModuleRead(const std::vector<BYTE>& telegram)
{
    if (telegram[2] != ReadModuleData)
        return ErrorAnswer(telegram, ErrorFunctionCode);
    const auto data = m_station.moduleData.find(telegram[1]);
    // Only modules with an entry in the module data exist for the bus; any other address is
    // refused.
    if (data == m_station.moduleData.end())
        return ErrorAnswer(telegram, ErrorModuleAddress);
    return DataAnswer(telegram[0], ReadModuleData, data->second);
}

std::vector<BYTE> CServicebusEngine::AnswerImageWrite(const std::vector<BYTE>& telegram)
{
    // 08, function, n, then n bytes: the change id (as the station reports
    // it) and the image of the central module and the slots.
    const BYTE function = telegram[1];
    // This length includes the two change id bytes, which is why the checks below take off 2 as
    // well as the central module's part.
    const std::size_t length = telegram[2];
    const bool configuration = function == WriteConfiguration;
    if (!configuration && function != WriteParameters)
        return ErrorAnswer(telegram, ErrorFunctionCode);
    const std::size_t head =
        configuration ? CStationModel::CentralConfigurationLength : CStationModel::CentralParameterLength;
    const std::size_t perSlot =
        configuration ? CStationModel::ModuleConfigurationLength : CStationModel::ModuleParameterLength;
    const BYTE refusal = configuration ? ErrorConfigurationData : ErrorParameterData;
    // The minimum is tested first because the subtractions are unsigned and would wrap round on a
    // shorter length. What remains must be whole slots, at most SlotCount of them; none at all is
    // accepted.
    if (length < 2 + head || (length - 2 - head) % perSlot != 0 ||
        (length - 2 - head) / perSlot > CStationModel::SlotCount)
        return ErrorAnswer(telegram, refusal);

    // Reached only after every check, so a refused image leaves both the change id and the old
    // image as they were.
    m_station.changeId = {telegram[3], telegram[4]};
    std::vector<BYTE>& image = configuration ? m_station.configuration : m_station.parameters;
    // Replaces the image completely, so an image with fewer slots shortens what the next read
    // returns. The data start at byte 5, behind control, function, length and change id.
    image.assign(telegram.begin() + 5, telegram.end());
    return {Acknowledgement};
}

std::vector<BYTE> CServicebusEngine::AnswerSignalWrite(const std::vector<BYTE>& telegram)
{
    // 48 module 12 n data (the module's output block) or 68 module signal 12
    // n data (one signal of a module written per signal).
    const bool perSignal = telegram[0] == ControlSignalWrite;
    // The signal byte moves the length from position 3 to 4. In both forms the function code comes
    // just before it and the data just after.
    const std::size_t lengthPosition = perSignal ? 4 : 3;
    if (telegram[lengthPosition - 1] != WriteOutputs)
        return ErrorAnswer(telegram, ErrorFunctionCode);
    const auto data = m_station.moduleData.find(telegram[1]);
    if (data == m_station.moduleData.end())
        return ErrorAnswer(telegram, ErrorModuleAddress);
    const std::size_t length = telegram[lengthPosition];
    // Sixteen bytes are allowed only for a single signal; no block in OutputAreas is longer than
    // 8.
    const bool lengthAllowed = length == 2 || length == 4 || length == 8 || (perSignal && length == 16);
    if (!lengthAllowed)
        return ErrorAnswer(telegram, ErrorLengthByte);
    if (perSignal)
        // Where a single signal's output stands in the module data is the
        // module's own business; the write is taken without changing them.
        return {Acknowledgement};

    std::vector<BYTE>& moduleData = data->second;
    // The first byte of the module data names its format, which selects the output area. A module
    // whose format is not in the table cannot be written as a block.
    const BYTE format = moduleData[0];
    const OutputArea* area = std::find_if(std::begin(OutputAreas), std::end(OutputAreas),
                                          [&](const OutputArea& a) { return a.format == format; });
    // The last test keeps the copy inside the stored data: format 0x12 writes bytes 9 and 10, so
    // the module needs at least 11 bytes. The copy overwrites in place and does not change the
    // size.
    if (area == std::end(OutputAreas) || area->length != length || area->offset + length > moduleData.size())
        return ErrorAnswer(telegram, ErrorSignalAddress);
    std::copy(telegram.begin() + static_cast<std::ptrdiff_t>(lengthPosition + 1), telegram.end(),
              moduleData.begin() + static_cast<std::ptrdiff_t>(area->offset));
    return {Acknowledgement};
}

std::vector<BYTE> CServicebusEngine::StationStatus() const
{
    const DWORD errors = m_station.moduleErrorBits;
    // The change id goes out high byte first but the module errors low byte first: error bits
    // 0x010203 are sent as 03 02 01.
    return {m_station.primaryState,
            m_station.secondaryState,
            m_station.changeId[0],
            m_station.changeId[1],
            static_cast<BYTE>(errors & 0xFF),
            static_cast<BYTE>((errors >> 8) & 0xFF),
            static_cast<BYTE>((errors >> 16) & 0xFF)};
}

std::vector<BYTE> CServicebusEngine::OrderNumbers() const
{
    // Every entry in its 13 characters; a missing order number is 13 blanks,
    // the entries from the list's end on are 13 bytes CC.
    std::vector<BYTE> data(CStationModel::OrderNumberEntries * CStationModel::OrderNumberLength, ' ');
    for (std::size_t i = 0; i < m_station.orderNumbers.size(); ++i) {
        // Entries have a fixed width, so entry 2 starts at byte 26 whatever the length of those
        // before it.
        const auto at = data.begin() + static_cast<std::ptrdiff_t>(i * CStationModel::OrderNumberLength);
        // The end mark wins over any text stored for that entry. Before the end, text shorter than
        // the entry keeps the blanks already there as padding.
        if (i >= m_station.orderNumberEnd)
            std::fill(at, at + CStationModel::OrderNumberLength, ListEnd);
        else
            std::copy(m_station.orderNumbers[i].begin(), m_station.orderNumbers[i].end(), at);
    }
    return data;
}

}  // namespace zv7sim
