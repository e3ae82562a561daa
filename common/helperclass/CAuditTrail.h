// Reports what a user changed in the DTM's data set to the frame
// application's audit trail: a text event (a child DTM added to or removed
// from a slot) or a value change of a parameter or output signal with its
// value before and after. The data set stores the value before a write
// (SetInitialValue) and reports the change after it (ValueChanged).
// Takes no lock: the owning data set calls it from its own operations.
#pragma once

#include "common/helperclass/IAllowedValueSource.h"
#include "common/helperclass/IAuditTrailDocuments.h"
#include "common/helperclass/IDtmFrameProperties.h"
#include "common/helperclass/ILanguageResources.h"
#include "common/helperclass/T_ZV7_VALUE.h"
#include "platform/com/CComBSTR.h"

class CAuditTrail {
public:
    // Characters of the slot part of a designation.
    static constexpr unsigned int DesignationBufferSize = 260;

    // properties, documents and slot are the owner's own members, read at
    // each use, so that objects the owner creates later are found. Nothing
    // is owned.
    CAuditTrail(IDtmFrameProperties* const& properties, IAuditTrailDocuments* const& documents,
                IAllowedValueSource* hardwareDatabase, const LONG& slot, ILanguageResources* languageResources);
    virtual ~CAuditTrail() = default;
    CAuditTrail(const CAuditTrail&) = delete;
    CAuditTrail& operator=(const CAuditTrail&) = delete;

    bool AddEntry(CComBSTR text);
    // Keeps the first value until a change is reported or ResetOnce.
    void SetInitialValue(T_ZV7_VALUE value);
    // Consumes the stored value whatever it sends.
    bool ValueChanged(T_ZV7_VALUE newValue);
    void ResetOnce();

    bool BuildValueChangeDocument(const T_ZV7_VALUE& newValue, CComBSTR& designation, CComBSTR& oldText,
                                  CComBSTR& newText);
    static bool FormatSignalValue(const T_ZV7_VALUE& value, CComBSTR& text);
    // isChoice comes from the stored value, which fixes the kind of both texts.
    bool FormatValue(const T_ZV7_VALUE& value, bool isChoice, CComBSTR& text);
    bool SendToFrame(const CComBSTR& document);

private:
    T_ZV7_VALUE m_storedValue;
    LONG m_initialValueHeld = 0;
    IDtmFrameProperties* const* m_properties;
    IAuditTrailDocuments* const* m_documents;
    IAllowedValueSource* m_hardwareDatabase;
    const LONG* m_slot;
    ILanguageResources* m_languageResources;
};
