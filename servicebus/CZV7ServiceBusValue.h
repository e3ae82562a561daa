// One typed value of a station module (a parameter, a signal or a
// diagnosis) as the hardware database describes it, with its current value.
// It knows where it lies in the data of a service-bus answer, turns those
// bytes into a VARIANT of its type and back, computes a signal's physical
// value and range texts from its scaling, applies an output signal's test
// selection and keeps itself in the data set's stream. Values live in the
// pools of their collection and job, which hand out copies: a value takes
// no lock and performs no station traffic.
#pragma once

#include "common/helperclass/ILanguageResources.h"
#include "common/helperclass/T_ZV7_VALUE.h"
#include "platform/com/Stream.h"
#include "platform/win/WinTypes.h"

class CZV7ServiceBusValue {
public:
    // The station's multi-byte values travel big-endian in a 32-bit word.
    static constexpr ULONG RawBits = 32;
    static constexpr LONG StreamVersion = 512;
    // The first stream version, with its texts in the ANSI code page.
    static constexpr LONG StreamVersionAnsi = 256;
    // Text fields of the stream: 100 UTF-16 characters, or 100 ANSI bytes
    // in the first version; a text keeps at most 99 characters and its end mark.
    static constexpr ULONG StreamTextChars = 100;
    // Physical spans nearer to zero than this compute no test value.
    static constexpr float MinPhysicalSpan = 0.0001f;

    // An empty record; every such value is assigned from a pool value before use.
    CZV7ServiceBusValue();
    // language: the DTM's texts and language for the range texts, not
    // owned; null: English.
    explicit CZV7ServiceBusValue(const T_ZV7_VALUE& record, ILanguageResources* language = nullptr);
    CZV7ServiceBusValue(const CZV7ServiceBusValue& other);
    CZV7ServiceBusValue& operator=(const CZV7ServiceBusValue& other);
    virtual ~CZV7ServiceBusValue();

    // Sets the current value from the answer data; an output signal lies
    // behind the module's input data. False for a value that does not lie
    // wholly inside the data, an untyped value or one whose bit length or
    // bit offset a 32-bit word cannot hold.
    bool Decode(const BYTE* data, int length);
    // Writes the current value into the buffer at its own byte offset,
    // leaving the buffer's other bits alone; false when it does not fit.
    bool Encode(BYTE* buffer, int length);
    // The same at byte 0, for a buffer that starts at the value; bytes
    // beyond the buffer are skipped.
    bool EncodeAtStart(BYTE* buffer, int length);

    // For a signal, first computes the physical value, the raw value and
    // the physical limits into the stored record; then copies it out.
    void GetRecord(T_ZV7_VALUE* out);
    // Takes the record (mask and byte count stay) and applies the signal's
    // selected test value.
    void SetRecord(const T_ZV7_VALUE& record);
    // The stored record as it is, without computing anything.
    const T_ZV7_VALUE& Record() const { return m_record; }
    LONG GetHandle() const { return m_record.handle; }
    void SetLanguage(ILanguageResources* language) { m_language = language; }

    // The flag has no effect: a value has no dirty state of its own.
    bool Save(IStream* stream, bool clearDirty);
    // Reads into the record the database gave (the stored VARIANT types
    // decide how each word is taken).
    bool Load(IStream* stream);

    // Raw word to the current value by the data type; clears the value first.
    bool SetValueFromRaw(ULONG raw);
    static bool VariantToRaw(const VARIANT& value, ULONG& raw);
    // The word into a VARIANT of its present type.
    static bool SetVariantFromRaw(ULONG raw, VARIANT& value);
    static bool VariantToFloat(const VARIANT& value, float& number);
    // asFloat makes the VARIANT VT_R4, else asInteger VT_I4, else it keeps its type.
    static bool SetVariantFromFloat(float number, bool asFloat, bool asInteger, VARIANT& value);

private:
    void CalculateMask();
    bool IsUntyped() const;
    bool EncodeAt(ULONG position, BYTE* buffer, int length);
    void CalculatePhysicalValue();
    void ApplyCheckboxSelection();

    T_ZV7_VALUE m_record;
    ULONG m_mask = 0;
    ULONG m_inverseMask = 0xFFFFFFFFu;
    // 0 for a value whose bits a 32-bit word cannot hold.
    ULONG m_byteCount = 0;
    ILanguageResources* m_language = nullptr;
};
