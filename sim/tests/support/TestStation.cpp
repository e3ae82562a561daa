/*
 * Holds the station description shared by the simulator's tests and the helper that turns hex text
 * into bytes. Tests compare answers with these values and also replace pieces of the text by exact
 * match, so a changed value, or even a changed space, can break them.
 */
#include "sim/tests/support/TestStation.h"

#include "sim/HexText.h"

namespace zv7sim::test {

// Numbers here are decimal but show up as bytes in the answers: changeId 4660 as 12 34,
// deviceStatus 64 as 40.
const char* const TestStationJson = R"({
  "description": "test station",
  "centralModule": {
    "primaryState": 3,
    "secondaryState": 1,
    "changeId": 4660,
    "configuration": "02 00 00 00 00 01 00 00 00 00 00 00",
    "identification": ["02 11 01 E2 40 00 2A 12 05 41 01", "00 FF 00 00 00 00 00 00 00 00 00"],
    "orderNumbers": ["KPX-1"],
    "parameters": "C0 C1 C2 C3 C4 C5 C6 C7 C8 C9",
    "data": "00 01 02 03 04 05 06 07"
  },
  "modules": [
    {
      "slot": 1,
      "configuration": "11 01 12 00 00 01",
      "identification": "11 01 00 00 01 00 02 10 01 41 01",
      "orderNumber": "AI8-H",
      "parameters": "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D",
      "hart": {
        "scanActive": true,
        "devices": [{ "channel": 2, "pollingAddress": 0, "deviceStatus": 64,
                      "command0": "FE 26 06 05 07 01 03 0A 00 12 34 56" }]
      }
    },
    {
      "slot": 3,
      "configuration": "41 31 02 02 00 01",
      "identification": "41 31 00 00 03 00 04 10 01 41 01",
      "parameters": "30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D",
      "data": "20 AA BB 00 00 00",
      "error": true
    }
  ]
})";

std::vector<BYTE> Bytes(const std::string& hex)
{
    std::vector<BYTE> bytes;
    ParseHexBytes(hex, bytes);
    return bytes;
}

}  // namespace zv7sim::test
