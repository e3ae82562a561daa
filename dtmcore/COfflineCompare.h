// The frame's offline compare of two DTM instances of one project: the
// DTM variables that each instance exports in its DTMParameter document
// are compared by name, without any device communication. The first
// missing or different variable is reported to the user through the
// frame; the answer is only yes or no.
//
// Each gateway DTM's data set holds one and forwards IDtmDiagnosis'
// InitCompare, Compare and ReleaseCompare to it. The frame calls them one
// after the other, so the object takes no lock.
#pragma once

#include "common/xmlhelperclass/XmlLists.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameTopology.h"
#include "platform/win/WinTypes.h"

#include <initializer_list>
#include <string>

class CDtmProperties;
class CLanguageResources;
class FDTXMLMsg;

class COfflineCompare {
public:
    // The group under which both instances export their compared variables.
    static constexpr const wchar_t* VariableGroup = L"BrenkDtmVariables";

    // The message texts of the DTM's own string table: a variable the other
    // instance lacks ("%s": its name), a value that differs ("%s => %s<>%s":
    // name, own value, other value) and documents that cannot be read.
    struct T_MESSAGE_TEXTS {
        LONG missing;
        LONG differs;
        LONG unreadable;
    };

    // The data set's fields themselves, not their values, so that the
    // environment the DTM gets later is the one used. Nothing is owned.
    COfflineCompare(CDtmProperties* const& properties, FDTXMLMsg* const& xmlMsg, CLanguageResources* language,
                    T_MESSAGE_TEXTS texts);
    virtual ~COfflineCompare();
    COfflineCompare(const COfflineCompare&) = delete;
    COfflineCompare& operator=(const COfflineCompare&) = delete;

    // The three answer S_OK; the outcome is *result alone. A second
    // InitCompare before ReleaseCompare keeps the first partner.
    HRESULT InitCompare(CComBSTR systemTag, VARIANT_BOOL* result);
    virtual HRESULT Compare(VARIANT_BOOL* result);
    HRESULT ReleaseCompare(VARIANT_BOOL* result);

    // The text with each "%s" replaced by the next argument, in order; a
    // "%s" without an argument left stands as it is, and so does every
    // other "%". No length limit.
    static std::wstring FormatTexts(std::wstring_view format, std::initializer_list<std::wstring_view> arguments);

protected:
    // The node's DTM object as the topology lends it; what dtm held before is released.
    static bool GetDtm(CComBSTR systemTag, IFrameTopology* topology, CComPtr<IUnknown>& dtm);
    // True when the frame confirms that the lent object came back.
    static bool ReleaseDtm(IFrameTopology* topology, CComBSTR systemTag);
    bool CompareParameters(IUnknown* ownDtm, IUnknown* otherDtm);
    bool CompareVariables(XmlNameValueList& own, XmlNameValueList& other);

private:
    // Formats the message text with the arguments and sends it as the
    // DTM's error message; a text that cannot be loaded sends nothing.
    void SendMessage(LONG textId, std::initializer_list<std::wstring_view> arguments);

    FDTXMLMsg* const& m_xmlMsg;
    CDtmProperties* const& m_properties;
    CLanguageResources* const m_language;
    const T_MESSAGE_TEXTS m_texts;
    LONG m_initialised = 0;
    CComBSTR m_partnerTag;
    CComPtr<IFrameTopology> m_topology;
    CComPtr<IUnknown> m_ownDtm;
    CComPtr<IUnknown> m_partnerDtm;
};
