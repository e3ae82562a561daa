/*
 * Works out the register number, and for one-bit signals the coil number, under which a module's
 * signals are reached. BuildBitLengthTable must run first: it walks the module's signals in the
 * hardware database and notes each one's start bit under its handle. ComputeRegisterCoil looks a
 * signal up there and adds the start address, and FormatRegisterCoil writes the result into the
 * signal as text. A new start address therefore needs no new table, but another module does.
 */
#include "servicebus/CRegisterCoil.h"

#include "dtmcore/CBrenkHWDBProxy.h"

#include <cwchar>

CRegisterCoil::CRegisterCoil(CBrenkHWDBProxy* proxy, const ULONG* moduleId) : m_proxy(proxy), m_moduleId(moduleId) { }

CRegisterCoil::~CRegisterCoil()
{
    m_table.RemoveAll();
}

bool CRegisterCoil::GetRegisterCoilRanges(LONG* input, LONG* output)
{
    try {
        // The caller's values are written only after the database answered, as half of what it
        // gave, rounded down.
        ULONG inputBits = 0;
        ULONG outputBits = 0;
        if (!m_proxy || !m_moduleId || !input || !output ||
            !m_proxy->getRegisterCoilRanges(static_cast<LONG>(*m_moduleId), &inputBits, &outputBits))
            return false;
        *input = static_cast<LONG>(inputBits >> 1);
        *output = static_cast<LONG>(outputBits >> 1);
        return true;
    } catch (...) {
        return false;
    }
}

bool CRegisterCoil::SetStartAddresses(LONG input, LONG output)
{
    // Counted in registers, not bits, and used from the next computation on; texts already
    // formatted keep the old numbers.
    m_inputStart = input;
    m_outputStart = output;
    return true;
}

// A length of 1 is what later gives a signal a coil. An unknown type has length 0 and does not
// move the bit counter.
LONG CRegisterCoil::BitLengthOf(PQ_IF_ZV7VALUE_DATATYP type)
{
    switch (type) {
    case PQ_IF_ZV7VALUE_DATATYP_BOOLEAN: return 1;
    case PQ_IF_ZV7VALUE_DATATYP_I8:
    case PQ_IF_ZV7VALUE_DATATYP_U8: return 8;
    case PQ_IF_ZV7VALUE_DATATYP_I16:
    case PQ_IF_ZV7VALUE_DATATYP_U16: return 16;
    case PQ_IF_ZV7VALUE_DATATYP_I32:
    case PQ_IF_ZV7VALUE_DATATYP_U32:
    case PQ_IF_ZV7VALUE_DATATYP_FLOATIEEE: return 32;
    default: return 0;
    }
}

bool CRegisterCoil::BuildBitLengthTable()
{
    try {
        m_table.RemoveAll();
        if (!m_proxy || !m_moduleId)
            return true;
        const auto language = static_cast<E_IF_BRENK_LANGUAGE_INDEX>(m_language ? m_language->GetLanguage()
                                                                                : ILanguageResources::English);
        // Inputs and outputs are counted apart, each in its own bit stream.
        ULONG counters[2] = {0, 0};
        // -1 means no predecessor, so the first signal of a direction starts at bit 0 whatever its
        // byte offset is.
        int previousByte[2] = {-1, -1};
        // The first position the database refuses ends the walk. The order matters, since each
        // start bit depends on the signals before it.
        for (ULONG position = 0;; ++position) {
            T_ZV7_VALUE signal;
            if (!m_proxy->getSignalInformation(static_cast<LONG>(*m_moduleId), language, position, &signal))
                break;
            T_BitLengthInfo info;
            info.bitLength = BitLengthOf(signal.mapping.eDatatyp);
            info.output = signal.signal.output != 0;
            const int direction = info.output ? 1 : 0;
            const BYTE byte = signal.mapping.uoffsetByteSB;
            ULONG& counter = counters[direction];
            // Two bytes or more after its predecessor (or before it) a signal
            // opens a new register.
            if (previousByte[direction] >= 0 && static_cast<BYTE>(byte - previousByte[direction]) >= 2)
                counter = (counter + RegisterBits - 1) / RegisterBits * RegisterBits;
            // With 16-bit registers, a signal at byte 2 after one at byte 0 lifts a counter of 4
            // to 16, while a counter already at 16 stays. The same or the next byte continues
            // without a gap.
            info.startBit = counter;
            counter += static_cast<ULONG>(info.bitLength);
            // Bytes 1 and 3 of the inputs are the high bytes of their registers.
            info.bitInRegister = signal.mapping.uoffsetBit + (!info.output && (byte == 1 || byte == 3) ? 8 : 0);
            previousByte[direction] = byte;
            m_table.Add(signal.handle, info);
        }
    } catch (...) {
    }
    return true;
}

bool CRegisterCoil::ComputeRegisterCoil(const T_ZV7_VALUE& signal, LONG* registerNumber, LONG* coil, bool* hasCoil)
{
    if (!registerNumber || !coil || !hasCoil)
        return false;
    // Start bit 20 lies one 16-bit register past the first. Coils count from 1 across the
    // registers: register 3 and bit 5 give 2 * 16 + 5 + 1 = 38. For an unknown handle only the
    // register number is written, as 0.
    T_BitLengthInfo info;
    if (!m_table.Get(signal.handle, &info)) {
        *registerNumber = 0;
        return false;
    }
    *registerNumber =
        static_cast<LONG>(info.startBit / RegisterBits) + FirstRegister + (info.output ? m_outputStart : m_inputStart);
    *hasCoil = info.bitLength == 1;
    *coil = *hasCoil ? (*registerNumber - 1) * static_cast<LONG>(RegisterBits) + info.bitInRegister + 1 : 0;
    return true;
}

bool CRegisterCoil::FormatRegisterCoil(T_ZV7_VALUE* signal)
{
    try {
        LONG registerNumber = 0;
        LONG coil = 0;
        bool hasCoil = false;
        if (!signal || signal->signal.bValid != 1 || !ComputeRegisterCoil(*signal, &registerNumber, &coil, &hasCoil))
            return false;
        // A one-bit signal reads "3 / 38", a wider one just "3". Two full-length numbers and the
        // separator fit into the 32 characters.
        wchar_t text[32];
        if (hasCoil)
            std::swprintf(text, std::size(text), L"%i / %i", static_cast<int>(registerNumber), static_cast<int>(coil));
        else
            std::swprintf(text, std::size(text), L"%i", static_cast<int>(registerNumber));
        signal->signal.registerCoil.registerCoil = text;
        return true;
    } catch (...) {
        return false;
    }
}
