/*
 * Turns a JSON description of a station into the byte images and tables of a station model. Text
 * is parsed with a check for repeated keys, then the images are sized by the highest slot
 * described, and the central module and each listed module are written into them at fixed offsets.
 * Each object is checked for unknown keys before its values are read. The helpers report an error
 * by throwing one message that begins with the place, and LoadText turns it into a false result,
 * so the caller's model changes only on full success.
 */
#include "sim/CStationLoader.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/HexText.h"

namespace zv7sim {

namespace {

using nlohmann::json;

// A description error: the text is the whole message, place first.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being marked as not returning lets callers go on without an else: Require dereferences its
// pointer right after the null check.
[[noreturn]] void Fail(const std::string& place, const std::string& what)
{
    throw LoadError(place + ": " + what);
}

// Builds the path shown in messages. The top level has an empty parent, so its keys stand without
// a leading dot, as in "modules".
std::string Place(const std::string& parent, const std::string& key)
{
    return parent.empty() ? key : parent + "." + key;
}

// Refuses keys the format does not know: a misspelt key would otherwise
// silently leave its value at the default.
void CheckKeys(const json& object, const std::string& place, std::initializer_list<const char*> known)
{
    // The root has no place of its own, so its message names it "station".
    if (!object.is_object())
        Fail(place.empty() ? "station" : place, "expected an object");
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The key is a std::string, so this compares characters and not pointers.
        const bool isKnown = std::any_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; });
        if (!isKnown)
            Fail(Place(place, it.key()), "unknown key");
    }
}

// The pointer leads into the parsed document and is valid only as long as that lives. Null means
// the key is absent; a key given as JSON null is found, and then fails the type checks of the
// callers.
const json* Find(const json& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json& Require(const json& object, const std::string& place, const char* key)
{
    const json* value = Find(object, key);
    if (value == nullptr)
        Fail(Place(place, key), "missing");
    return *value;
}

// Reads a whole number within low to high, both included. The fallback is returned without a range
// check, which orderNumberEnd relies on, and it has no effect when the key is required.
long long Number(const json& object, const std::string& place, const char* key, long long low, long long high,
                 long long fallback, bool required = false)
{
    const json* value = required ? &Require(object, place, key) : Find(object, key);
    if (value == nullptr)
        return fallback;
    // A number written as 1.0 is a floating-point value to the parser and is refused here too.
    if (!value->is_number_integer())
        Fail(Place(place, key), "expected a whole number");
    // An unsigned value too large for long long turns negative here, and so falls below the low
    // bound, which is 0 or 1 for the fields read in this loader.
    const long long number = value->get<long long>();
    if (number < low || number > high)
        Fail(Place(place, key), "must be " + std::to_string(low) + " to " + std::to_string(high));
    return number;
}

bool Flag(const json& object, const std::string& place, const char* key, bool fallback)
{
    const json* value = Find(object, key);
    if (value == nullptr)
        return fallback;
    if (!value->is_boolean())
        Fail(Place(place, key), "expected true or false");
    return value->get<bool>();
}

// Converts a hexadecimal text and checks the number of bytes, not of characters. Images of fixed
// length pass the same value for low and high, and the message then shows one number instead of a
// range.
std::vector<BYTE> BytesOf(const json& value, const std::string& place, std::size_t low, std::size_t high)
{
    if (!value.is_string())
        Fail(place, "expected a text of hexadecimal byte pairs");
    std::vector<BYTE> bytes;
    if (!ParseHexBytes(value.get<std::string>(), bytes))
        Fail(place, "not hexadecimal byte pairs");
    if (bytes.size() < low || bytes.size() > high) {
        const std::string expected =
            low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high);
        Fail(place, "expected " + expected + " bytes, got " + std::to_string(bytes.size()));
    }
    return bytes;
}

std::vector<BYTE> Bytes(const json& object, const std::string& place, const char* key, std::size_t low,
                        std::size_t high)
{
    return BytesOf(Require(object, place, key), Place(place, key), low, high);
}

std::string OrderNumberOf(const json& value, const std::string& place)
{
    if (!value.is_string())
        Fail(place, "expected a text");
    const std::string text = value.get<std::string>();
    // Holds whether char is signed or not: a byte from 0x80 up is either negative, and so below
    // 0x20, or above 0x7E. An empty text passes.
    const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (!printable || text.size() > CStationModel::OrderNumberLength)
        Fail(place, "expected at most 13 printable characters");
    return text;
}

// Overwrites bytes at the offset and never grows the image, so the image must already reach to
// offset plus length. Load sizes the images before the first call, and the callers fix the length
// of what they write.
void Append(std::vector<BYTE>& image, std::size_t offset, const std::vector<BYTE>& bytes)
{
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

void LoadCentralModule(const json& central, CStationModel& model)
{
    const std::string place = "centralModule";
    CheckKeys(central, place,
              {"primaryState", "secondaryState", "changeId", "configuration", "identification", "orderNumbers",
               "orderNumberEnd", "parameters", "data"});
    model.primaryState = static_cast<BYTE>(Number(central, place, "primaryState", 0, 255, 0));
    model.secondaryState = static_cast<BYTE>(Number(central, place, "secondaryState", 0, 255, 0));
    const auto changeId = static_cast<unsigned int>(Number(central, place, "changeId", 0, 0xFFFF, 1));
    // High byte first: 0x1234 is kept as 0x12, 0x34, and the default 1 as 0x00, 0x01.
    model.changeId = {static_cast<BYTE>(changeId >> 8), static_cast<BYTE>(changeId & 0xFF)};

    Append(model.configuration, 0,
           Bytes(central, place, "configuration", CStationModel::CentralConfigurationLength,
                 CStationModel::CentralConfigurationLength));
    Append(model.parameters, 0,
           Bytes(central, place, "parameters", CStationModel::CentralParameterLength,
                 CStationModel::CentralParameterLength));

    const json& records = Require(central, place, "identification");
    const std::string recordsPlace = Place(place, "identification");
    if (!records.is_array() || records.size() != CStationModel::CentralIdentificationRecords)
        Fail(recordsPlace, "expected a list of 2 records");
    // The central module's records come first in the identification image; the records of the
    // slots follow them.
    for (std::size_t i = 0; i < records.size(); ++i)
        Append(model.identification, i * CStationModel::IdentificationRecordLength,
               BytesOf(records[i], recordsPlace + "[" + std::to_string(i) + "]",
                       CStationModel::IdentificationRecordLength, CStationModel::IdentificationRecordLength));

    // Optional and possibly shorter than the records: entries not given keep the model's initial
    // value.
    if (const json* numbers = Find(central, "orderNumbers")) {
        const std::string numbersPlace = Place(place, "orderNumbers");
        if (!numbers->is_array() || numbers->size() > CStationModel::CentralIdentificationRecords)
            Fail(numbersPlace, "expected a list of at most 2 texts");
        for (std::size_t i = 0; i < numbers->size(); ++i)
            model.orderNumbers[i] = OrderNumberOf((*numbers)[i], numbersPlace + "[" + std::to_string(i) + "]");
    }
    // A given value can be at most the last entry's index. Without the key the result is one past
    // it, a value no description can state itself.
    model.orderNumberEnd = static_cast<unsigned int>(Number(
        central, place, "orderNumberEnd", 0, CStationModel::OrderNumberEntries - 1, CStationModel::OrderNumberEntries));
    // Key 0 belongs to the central module; the other modules use their slot number, which starts
    // at 1.
    if (Find(central, "data") != nullptr)
        model.moduleData[0] = Bytes(central, place, "data", 1, CStationLoader::MaxModuleDataLength);
}

// Enters one module's HART part in two places: a device entry for each described device, and the
// slot's bits and bytes in the live list. The slot must already be checked to be at least 1, since
// the index below is slot minus 1.
void LoadHart(const json& hart, const std::string& place, BYTE slot, CStationModel& model)
{
    CheckKeys(hart, place, {"scanActive", "resetInProgress", "devices"});
    BYTE flags = 0;
    if (Flag(hart, place, "scanActive", true))
        flags |= 0x01;
    if (Flag(hart, place, "resetInProgress", false))
        flags |= 0x02;
    // Bit n is set once a device on channel n is described. Channels end at 7, so one byte holds
    // them; channels 0 and 2 give 0x05.
    BYTE live = 0;
    if (const json* devices = Find(hart, "devices")) {
        const std::string devicesPlace = Place(place, "devices");
        if (!devices->is_array())
            Fail(devicesPlace, "expected a list");
        for (std::size_t i = 0; i < devices->size(); ++i) {
            const json& device = (*devices)[i];
            const std::string devicePlace = devicesPlace + "[" + std::to_string(i) + "]";
            CheckKeys(device, devicePlace, {"channel", "pollingAddress", "deviceStatus", "command0"});
            T_HART_DEVICE entry;
            entry.slot = slot;
            entry.channel = static_cast<BYTE>(Number(device, devicePlace, "channel", 0, 7, 0, true));
            entry.pollingAddress = static_cast<BYTE>(Number(device, devicePlace, "pollingAddress", 0, 15, 0));
            entry.deviceStatus = static_cast<BYTE>(Number(device, devicePlace, "deviceStatus", 0, 255, 0));
            entry.command0 = Bytes(device, devicePlace, "command0", CStationModel::Command0IdentityLength,
                                   CStationLoader::MaxCommand0Length);
            // Checked before the bit is set, so two devices on one channel of a module are
            // refused, even with different polling addresses.
            if (live & (1u << entry.channel))
                Fail(Place(devicePlace, "channel"), "a device on this channel is already described");
            live = static_cast<BYTE>(live | (1u << entry.channel));
            model.hartDevices.push_back(entry);
        }
    }
    // The list starts with one bit for each slot, followed from byte 2 on by a pair of bytes for
    // each slot: flags, then channels. Slot 3 has index 2, so it sets bit 2 of byte 0 and fills
    // bytes 6 and 7. The bit is set for a module with a "hart" object even if it lists no devices.
    const unsigned int index = slot - 1u;
    model.hartLiveList[index / 8] = static_cast<BYTE>(model.hartLiveList[index / 8] | (1u << (index % 8)));
    model.hartLiveList[2 + 2 * index] = flags;
    model.hartLiveList[3 + 2 * index] = live;
}

// Writes one module into the images by its slot number, so the order of the list does not matter.
// The set of seen slots is shared by all calls of one load.
void LoadModule(const json& module, const std::string& place, std::set<unsigned int>& seen, CStationModel& model)
{
    CheckKeys(module, place,
              {"slot", "configuration", "identification", "orderNumber", "parameters", "data", "error", "hart"});
    const auto slot = static_cast<unsigned int>(Number(module, place, "slot", 1, CStationModel::SlotCount, 0, true));
    // Without this a second description of a slot would silently overwrite the first one's bytes.
    if (!seen.insert(slot).second)
        Fail(Place(place, "slot"), "slot " + std::to_string(slot) + " is described twice");
    // Slots count from 1 and their parts follow the central module's, so slot 1 begins right at
    // the central length and slot 3 two module lengths later.
    Append(model.configuration,
           CStationModel::CentralConfigurationLength + (slot - 1) * CStationModel::ModuleConfigurationLength,
           Bytes(module, place, "configuration", CStationModel::ModuleConfigurationLength,
                 CStationModel::ModuleConfigurationLength));
    Append(
        model.parameters, CStationModel::CentralParameterLength + (slot - 1) * CStationModel::ModuleParameterLength,
        Bytes(module, place, "parameters", CStationModel::ModuleParameterLength, CStationModel::ModuleParameterLength));
    // Counted in whole records: after the 2 central ones, slot 3 has record 4, counting from 0.
    // The order numbers below use the same index.
    Append(model.identification,
           (CStationModel::CentralIdentificationRecords + slot - 1) * CStationModel::IdentificationRecordLength,
           Bytes(module, place, "identification", CStationModel::IdentificationRecordLength,
                 CStationModel::IdentificationRecordLength));
    if (const json* number = Find(module, "orderNumber"))
        model.orderNumbers[CStationModel::CentralIdentificationRecords + slot - 1] =
            OrderNumberOf(*number, Place(place, "orderNumber"));
    if (Find(module, "data") != nullptr)
        model.moduleData[static_cast<BYTE>(slot)] =
            Bytes(module, place, "data", 1, CStationLoader::MaxModuleDataLength);
    // Here bit n stands for slot n itself, unlike the live list, where it is slot minus 1: slot 3
    // sets 0x08.
    if (Flag(module, place, "error", false))
        model.moduleErrorBits |= 1u << slot;
    if (const json* hart = Find(module, "hart"))
        LoadHart(*hart, Place(place, "hart"), static_cast<BYTE>(slot), model);
}

void Load(const json& root, CStationModel& model)
{
    CheckKeys(root, "", {"description", "centralModule", "modules"});
    const json* modules = Find(root, "modules");
    if (modules != nullptr && !modules->is_array())
        Fail("modules", "expected a list");

    // The images reach up to the highest described slot; slots between
    // stay empty (zeros), as an empty slot of the station reads.
    unsigned int slotCount = 0;
    // A first pass only to find the size, so it skips malformed entries without a word; LoadModule
    // refuses them later with their place. Clamping keeps an absurd slot number from asking for a
    // huge image. Slots 2 and 5 give a count of 5.
    if (modules != nullptr)
        for (const json& module : *modules)
            if (module.is_object() && module.contains("slot") && module["slot"].is_number_integer())
                slotCount = std::max(slotCount, static_cast<unsigned int>(std::clamp<long long>(
                                                    module["slot"].get<long long>(), 0, CStationModel::SlotCount)));
    // All three images must have their full size before any module is loaded, because Append
    // writes in place.
    model.configuration.assign(
        CStationModel::CentralConfigurationLength + slotCount * CStationModel::ModuleConfigurationLength, 0);
    model.parameters.assign(CStationModel::CentralParameterLength + slotCount * CStationModel::ModuleParameterLength,
                            0);
    model.identification.assign(
        (CStationModel::CentralIdentificationRecords + slotCount) * CStationModel::IdentificationRecordLength, 0);

    LoadCentralModule(Require(root, "", "centralModule"), model);
    std::set<unsigned int> seen;
    if (modules != nullptr)
        for (std::size_t i = 0; i < modules->size(); ++i)
            LoadModule((*modules)[i], "modules[" + std::to_string(i) + "]", seen, model);
}

// Parses the text, refusing a key given twice in one object: the parser
// would keep one of the two values without a word, and which one the
// station's author meant is unknown.
json ParseWithoutDuplicateKeys(const std::string& text)
{
    // One entry per open object or list: the keys seen so far and the name
    // of the member being read, or the number of elements begun.
    struct Level {
        bool object = false;
        std::set<std::string> keys;
        std::string key;
        std::size_t elements = 0;
    };
    std::vector<Level> levels;
    // Names the place of a key in the innermost open object. That last level is left out of the
    // loop because its key is the argument. A repeated "slot" in the second module passes the
    // root's key "modules" and a list with 2 elements begun, giving "modules[1].slot".
    auto placeOf = [&levels](const std::string& key) {
        std::string place;
        for (std::size_t i = 0; i + 1 < levels.size(); ++i)
            place = levels[i].object ? Place(place, levels[i].key)
                                     : place + "[" + std::to_string(levels[i].elements - 1) + "]";
        return Place(place, key);
    };
    const json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
        const bool startsValue = event == json::parse_event_t::object_start ||
                                 event == json::parse_event_t::array_start || event == json::parse_event_t::value;
        // Must come before the switch: a nested object or list counts as an element of the list
        // around it, and after the push the last level would be the new one.
        if (startsValue && !levels.empty() && !levels.back().object)
            ++levels.back().elements;
        switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            levels.push_back(Level{event == json::parse_event_t::object_start, {}, {}, 0});
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            if (!levels.empty())
                levels.pop_back();
            break;
        case json::parse_event_t::key:
            if (!levels.empty()) {
                const std::string key = parsed.get<std::string>();
                // The exception leaves the parser and ends the parse at the second occurrence. The
                // same key in different objects is fine, since each level has its own set.
                if (!levels.back().keys.insert(key).second)
                    Fail(placeOf(key), "key given twice");
                // Kept so that an error deeper inside this member's value can name the way to it.
                levels.back().key = key;
            }
            break;
        default: break;
        }
        // False would make the parser drop the value; this callback only watches.
        return true;
    };
    return json::parse(text, check);
}

}  // namespace

bool CStationLoader::LoadText(const std::string& text, CStationModel& model, std::string& error)
{
    try {
        const json root = ParseWithoutDuplicateKeys(text);
        // Filled apart from the caller's model, so an error halfway leaves that one untouched.
        CStationModel loaded;
        Load(root, loaded);
        model = std::move(loaded);
        return true;
    } catch (const json::parse_error& e) {
        error = "not valid JSON (" + std::string(e.what()) + ")";
    } catch (const LoadError& e) {
        error = e.what();
    } catch (const std::exception& e) {
        error = std::string("cannot be read: ") + e.what();
    }
    return false;
}

bool CStationLoader::LoadFile(const std::string& path, CStationModel& model, std::string& error)
{
    // Only a regular file of a station's size is read: a device such as
    // /dev/zero never ends, and a pipe may never deliver.
    std::error_code status;
    // With an error code given, a failure does not throw. A missing path counts as not existing,
    // passes both checks below and is reported when opening fails.
    const std::filesystem::file_status kind = std::filesystem::status(path, status);
    if (std::filesystem::is_directory(kind)) {
        error = path + ": not a file (a folder)";
        return false;
    }
    if (std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind)) {
        error = path + ": not a regular file";
        return false;
    }
    std::error_code sized;
    const std::uintmax_t size = std::filesystem::file_size(path, sized);
    // If the size cannot be taken, the check is skipped; the bounded read below still enforces the
    // limit.
    if (!sized && size > MaxFileSize) {
        error = path + ": larger than " + std::to_string(MaxFileSize) + " bytes";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be opened";
        return false;
    }
    // Read up to one byte past the limit: a file that grew since its size
    // was taken is still refused.
    std::string text(MaxFileSize + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the end and fail bits, which is the normal case here, so
    // only the bad bit counts as an error.
    if (file.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    // Cuts the buffer to the bytes really read; the zero bytes left behind them would otherwise
    // reach the parser.
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > MaxFileSize) {
        error = path + ": larger than " + std::to_string(MaxFileSize) + " bytes";
        return false;
    }
    if (!LoadText(text, model, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace zv7sim
