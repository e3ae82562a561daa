// The register and coil numbers under which a controller reaches the
// signals of one I/O module. They follow from the module's signal list in
// the hardware database (type, byte and bit offset, direction of each
// signal) and from the module's start addresses, which the central module
// assigns slot by slot. The I/O module's data set owns one, builds its
// table whenever its module is set and fills the register/coil text of
// every signal record it hands out.
#pragma once

#include "common/helperclass/ILanguageResources.h"
#include "common/helperclass/T_Pool.h"
#include "common/helperclass/T_ZV7_VALUE.h"
#include "platform/win/WinTypes.h"

class CBrenkHWDBProxy;

class CRegisterCoil {
public:
    // Where a signal lies in the module's input or output bit stream.
    struct T_BitLengthInfo {
        LONG bitLength = 0;
        ULONG startBit = 0;
        // Bit of the signal inside its 16-bit register (for coils).
        LONG bitInRegister = 0;
        bool output = false;
    };

    static constexpr ULONG RegisterBits = 16;
    // Registers of the I/O modules are counted from here on.
    static constexpr LONG FirstRegister = 32;

    // proxy and moduleId: the owner's, not owned; the module id is read at
    // every database call, so a changed module is seen at once.
    CRegisterCoil(CBrenkHWDBProxy* proxy, const ULONG* moduleId);
    virtual ~CRegisterCoil();
    CRegisterCoil(const CRegisterCoil&) = delete;
    CRegisterCoil& operator=(const CRegisterCoil&) = delete;

    // The language the signal list is asked in (not owned); English without.
    void SetLanguageResources(ILanguageResources* language) { m_language = language; }

    // The module's input and output ranges in registers (the database's
    // numbers halved); false, outputs untouched, when the database does not answer.
    bool GetRegisterCoilRanges(LONG* input, LONG* output);
    // Until it is called both starts are 0.
    bool SetStartAddresses(LONG input, LONG output);
    bool BuildBitLengthTable();
    // False (register 0) for a signal not in the table.
    bool ComputeRegisterCoil(const T_ZV7_VALUE& signal, LONG* registerNumber, LONG* coil, bool* hasCoil);
    // "register / coil" for a signal with a coil, else "register"; false
    // and the text left alone for a record that is no signal of the table.
    bool FormatRegisterCoil(T_ZV7_VALUE* signal);

private:
    static LONG BitLengthOf(PQ_IF_ZV7VALUE_DATATYP type);

    CBrenkHWDBProxy* m_proxy;
    LONG m_inputStart = 0;
    LONG m_outputStart = 0;
    const ULONG* m_moduleId;
    T_Pool<LONG, T_BitLengthInfo> m_table;
    ILanguageResources* m_language = nullptr;
};
