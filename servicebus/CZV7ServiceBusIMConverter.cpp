#include "servicebus/CZV7ServiceBusIMConverter.h"

#include <cwchar>

namespace {

// The byte of the entry's record at the offset; 0 past the list.
BYTE At(const BYTE* list, unsigned int index, unsigned int offset)
{
    if (!list || index >= ZV7_IM_ENTRY_COUNT)
        return 0;
    return list[index * CZV7ServiceBusIMConverter::RecordLength + offset];
}

}  // namespace

void CZV7ServiceBusIMConverter::FormatSerialNumber(CComBSTR& text, unsigned int index, const BYTE* list) const
{
    // Both parts most significant byte first: three bytes, then two.
    const int first = (At(list, index, 2) << 16) | (At(list, index, 3) << 8) | At(list, index, 4);
    const int second = (At(list, index, 5) << 8) | At(list, index, 6);
    wchar_t buffer[32];
    std::swprintf(buffer, std::size(buffer), L"%.6i - %.4i", first, second);
    text = buffer;
}

void CZV7ServiceBusIMConverter::FormatSoftwareRevision(CComBSTR& text, unsigned int index, const BYTE* list) const
{
    const BYTE version = At(list, index, 7);
    wchar_t buffer[32];
    // Each nibble is one digit; 10 to 15 show as ':' to '?'.
    std::swprintf(buffer, std::size(buffer), L"V%lc%lc-%.2i", static_cast<wint_t>(L'0' + (version >> 4)),
                  static_cast<wint_t>(L'0' + (version & 0x0F)), static_cast<int>(At(list, index, 8)));
    text = buffer;
}

void CZV7ServiceBusIMConverter::FormatHardwareRevision(CComBSTR& text, unsigned int index, const BYTE* list) const
{
    if (index >= ZV7_IM_ENTRY_COUNT) {
        text = L" ";
        return;
    }
    const BYTE revision = At(list, index, 9);
    const wchar_t buffer[2] = {static_cast<wchar_t>(revision), L'\0'};
    text = buffer;
}
