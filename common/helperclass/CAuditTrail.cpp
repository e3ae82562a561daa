/*
 * Turns a text or a value change into an audit trail document and hands it to the frame
 * application. For a value change, SetInitialValue must come before the write and ValueChanged
 * after it; the flag m_initialValueHeld links the two, and without it no document is made.
 * AddEntry needs no stored value. Both reporting paths end in SendToFrame, which brackets the
 * event with Begin and End. Exceptions in AddEntry, ValueChanged and SendToFrame come back as
 * false.
 */
#include "common/helperclass/CAuditTrail.h"

#include "common/xmlhelperclass/VariantToFloat.h"
#include "platform/com/CComVariant.h"
#include "platform/fdt/IFrameAuditTrail.h"

#include <charconv>
#include <cstdio>

namespace {

// "%f" of the value, written in the C locale whatever the process's locale is.
CComBSTR FormatFloat(float value)
{
    char buffer[2048];
    // The end passed is one short of the buffer, which leaves room for the terminating zero; 1.5
    // becomes "1.500000".
    const auto written =
        std::to_chars(buffer, buffer + sizeof(buffer) - 1, static_cast<double>(value), std::chars_format::fixed, 6);
    *written.ptr = '\0';
    return CComBSTR(buffer);
}

}  // namespace

// Keeps the addresses of the owner's two pointers and slot, not their present values, so these
// members must outlive this object. The hardware database and language resources are plain
// pointers, fixed from here on.
CAuditTrail::CAuditTrail(IDtmFrameProperties* const& properties, IAuditTrailDocuments* const& documents,
                         IAllowedValueSource* hardwareDatabase, const LONG& slot, ILanguageResources* languageResources)
    : m_properties(&properties), m_documents(&documents), m_hardwareDatabase(hardwareDatabase), m_slot(&slot),
      m_languageResources(languageResources)
{
}

bool CAuditTrail::AddEntry(CComBSTR text)
{
    try {
        IAuditTrailDocuments* documents = *m_documents;
        CComBSTR document;
        if (!documents || !documents->CreateAuditTrailFunctionEvent(text, document))
            return false;
        return SendToFrame(document);
    } catch (...) {
        return false;
    }
}

void CAuditTrail::SetInitialValue(T_ZV7_VALUE value)
{
    try {
        // A second call before the change is reported is ignored: after 10 and then 12, with a
        // final write of 15, the old value reported is 10.
        if (m_initialValueHeld)
            return;
        m_storedValue = value;
        m_initialValueHeld = 1;
    } catch (...) {
    }
}

bool CAuditTrail::ValueChanged(T_ZV7_VALUE newValue)
{
    try {
        CComBSTR designation;
        CComBSTR oldText;
        CComBSTR newText;
        if (!BuildValueChangeDocument(newValue, designation, oldText, newText))
            return false;
        IAuditTrailDocuments* documents = *m_documents;
        CComBSTR document;
        if (!documents || !documents->CreateAuditTrailVariableEvent(designation, oldText, newText, document))
            return false;
        return SendToFrame(document);
    } catch (...) {
        return false;
    }
}

void CAuditTrail::ResetOnce()
{
    m_initialValueHeld = 0;
}

bool CAuditTrail::BuildValueChangeDocument(const T_ZV7_VALUE& newValue, CComBSTR& designation, CComBSTR& oldText,
                                           CComBSTR& newText)
{
    if (!m_initialValueHeld)
        return false;
    // The stored value is used up by this change, whatever follows.
    struct Consume {
        // Held by reference and cleared in the destructor, so an early return or an exception
        // further down also uses up the stored value.
        LONG& held;
        ~Consume() { held = 0; }
    } consume{m_initialValueHeld};

    char slot[DesignationBufferSize + 1];
    // Slot 3 and the name Gain give "Slot 3\Gain"; a name that cannot be converted to text leaves
    // the slot part alone.
    std::snprintf(slot, sizeof(slot), "Slot %i\\", static_cast<int>(*m_slot));
    designation = slot;
    CComVariant name;
    if (SUCCEEDED(name.ChangeType(VT_BSTR, &m_storedValue.name.vValue)) && name.vt == VT_BSTR)
        designation.AppendBSTR(name.bstrVal);

    if (m_storedValue.signal.bValid) {
        // A change of a signal that is not an output yields no document, so ValueChanged sends
        // nothing.
        if (!m_storedValue.signal.output)
            return false;
        FormatSignalValue(m_storedValue, oldText);
        FormatSignalValue(newValue, newText);
        return true;
    }
    const bool isChoice = m_storedValue.choice.bValid != 0;
    FormatValue(m_storedValue, isChoice, oldText);
    FormatValue(newValue, isChoice, newText);
    return true;
}

bool CAuditTrail::FormatSignalValue(const T_ZV7_VALUE& value, CComBSTR& text)
{
    float number = 0.0f;
    if (!VariantToFloat(value.signal.messInt.vValue, &number))
        return false;
    text = FormatFloat(number);
    return true;
}

bool CAuditTrail::FormatValue(const T_ZV7_VALUE& value, bool isChoice, CComBSTR& text)
{
    // A choice is reported by the text the hardware database gives for its handle in the current
    // language, not as a number.
    if (isChoice) {
        if (!m_hardwareDatabase || !m_languageResources)
            return false;
        LONG rawValue = 0;
        return m_hardwareDatabase->getAllowedValueInformation(value.choice.uCurrentChoiceHandle,
                                                              m_languageResources->GetLanguage(), &rawValue, text);
    }
    float number = 0.0f;
    if (!VariantToFloat(value.value.vValue, &number))
        return false;
    text = FormatFloat(number);
    return true;
}

bool CAuditTrail::SendToFrame(const CComBSTR& document)
{
    HRESULT status = E_FAIL;
    bool result = false;
    try {
        IDtmFrameProperties* properties = *m_properties;
        if (!properties)
            return false;
        CComPtr<IFrameContainer> container = properties->GetContainer();
        if (!container)
            return false;
        CComPtr<IFrameAuditTrail> auditTrail;
        if (FAILED(container->QueryInterface(&auditTrail)) || !auditTrail)
            return false;
        VARIANT_BOOL begun = VARIANT_FALSE;
        status = auditTrail->Begin(properties->GetSystemTag(), &begun);
        // Begin can return S_OK and still decline through begun; then no event is added and the
        // result stays false.
        if (status == S_OK && begun == VARIANT_TRUE) {
            status = auditTrail->AddEvent(properties->GetSystemTag(), document);
            if (status == S_OK) {
                VARIANT_BOOL ended = VARIANT_FALSE;
                status = auditTrail->End(properties->GetSystemTag(), &ended);
                result = status == S_OK && ended == VARIANT_TRUE;
            }
        }
        // A frame application that does not keep an audit trail counts as served.
        if (status == E_NOTIMPL || status == E_NOINTERFACE)
            result = true;
        return result;
    } catch (...) {
        return false;
    }
}
