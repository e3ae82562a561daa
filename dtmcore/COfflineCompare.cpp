/*
 * Runs a compare session between this DTM and a partner DTM, both borrowed from the frame's
 * topology. InitCompare borrows the partner and keeps it, Compare borrows our own object just for
 * the one run, and ReleaseCompare hands the partner back. m_initialised ties the three together:
 * without a successful InitCompare the other two do nothing. In a run, CompareParameters reads
 * both documents into name and value lists, CompareVariables looks for the first difference, and
 * SendMessage reports it.
 */
#include "dtmcore/COfflineCompare.h"

#include "common/helperclass/T_Pool.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IFrameContainer.h"

#include <memory>

namespace {

// The parameter path under which this system's DTMs give their whole data set.
constexpr const wchar_t* kParameterPath = L"FDT";

}  // namespace

COfflineCompare::COfflineCompare(CDtmProperties* const& properties, FDTXMLMsg* const& xmlMsg,
                                 CLanguageResources* language, T_MESSAGE_TEXTS texts)
    : m_xmlMsg(xmlMsg), m_properties(properties), m_language(language), m_texts(texts)
{
}

COfflineCompare::~COfflineCompare() = default;

HRESULT COfflineCompare::InitCompare(CComBSTR systemTag, VARIANT_BOOL* result)
{
    if (result)
        *result = VARIANT_FALSE;
    try {
        // Nonzero only while the topology and the partner object are held. A failed attempt leaves
        // it 0, so InitCompare can be called again with the same or another tag.
        if (m_initialised != 0)
            return S_OK;
        m_partnerTag = systemTag;
        m_topology.Release();
        if (m_properties) {
            CComPtr<IFrameContainer> container = m_properties->GetContainer();
            if (container)
                container.QueryInterface(&m_topology);
        }
        if (m_topology && GetDtm(m_partnerTag, m_topology, m_partnerDtm)) {
            m_initialised = 1;
            if (result)
                *result = VARIANT_TRUE;
        }
    } catch (...) {
    }
    return S_OK;
}

HRESULT COfflineCompare::Compare(VARIANT_BOOL* result)
{
    if (result)
        *result = VARIANT_FALSE;
    // Without a partner there is nothing to compare with, and nothing to tell the user.
    if (m_initialised == 0 || !m_topology || !m_properties)
        return S_OK;
    try {
        const CComBSTR ownTag = m_properties->GetSystemTag();
        if (!GetDtm(ownTag, m_topology, m_ownDtm))
            return S_OK;
        bool equal = false;
        // Control has to reach ReleaseDtm whatever happens in the compare; otherwise the frame
        // would go on counting our own object as lent.
        try {
            equal = CompareParameters(m_ownDtm, m_partnerDtm);
        } catch (...) {
        }
        ReleaseDtm(m_topology, ownTag);
        // Our own object is not kept: the data set that holds this
        // compare lives inside it, and would keep it alive for ever.
        m_ownDtm.Release();
        if (equal && result)
            *result = VARIANT_TRUE;
    } catch (...) {
    }
    return S_OK;
}

HRESULT COfflineCompare::ReleaseCompare(VARIANT_BOOL* result)
{
    if (result)
        *result = VARIANT_FALSE;
    try {
        if (m_initialised == 0 || !m_topology)
            return S_OK;
        // Only a confirmed hand-back ends the session. Without it the topology, the partner and
        // m_initialised stay as they are, so the call can be repeated.
        if (ReleaseDtm(m_topology, m_partnerTag)) {
            m_topology.Release();
            // Handed back to the frame: holding on would keep a DTM alive
            // that the frame may already have released.
            m_partnerDtm.Release();
            m_initialised = 0;
            if (result)
                *result = VARIANT_TRUE;
        }
    } catch (...) {
    }
    return S_OK;
}

bool COfflineCompare::GetDtm(CComBSTR systemTag, IFrameTopology* topology, CComPtr<IUnknown>& dtm)
{
    try {
        dtm.Release();
        if (!topology)
            return false;
        IUnknown* lent = nullptr;
        const HRESULT hr = topology->GetDtmForSystemTag(systemTag, &lent);
        // Attach takes over the reference that came with the returned pointer. A plain assignment
        // would add another one, which nothing here would release.
        dtm.Attach(lent);
        return hr == S_OK && dtm;
    } catch (...) {
        return false;
    }
}

bool COfflineCompare::ReleaseDtm(IFrameTopology* topology, CComBSTR systemTag)
{
    try {
        if (!topology)
            return false;
        VARIANT_BOOL released = VARIANT_FALSE;
        topology->ReleaseDtmForSystemTag(systemTag, &released);
        return released == VARIANT_TRUE;
    } catch (...) {
        return false;
    }
}

bool COfflineCompare::CompareParameters(IUnknown* ownDtm, IUnknown* otherDtm)
{
    try {
        // A DTM object that is not there is no unreadable document: no message.
        if (!ownDtm || !otherDtm || !m_xmlMsg)
            return false;
        bool read = false;
        XmlNameValueList own;
        XmlNameValueList other;
        {
            // The inner block ends before the lists are compared, so both interfaces and both
            // documents are released before a message can go out.
            CComPtr<IDtmParameter> ownParameter;
            CComPtr<IDtmParameter> otherParameter;
            CComBSTR ownDocument;
            CComBSTR otherDocument;
            const CComBSTR path(kParameterPath);
            const CComBSTR group(VariableGroup);
            // One chain for both instances: the first step that fails skips the rest and leaves
            // read false. The user therefore gets the same single text whichever side could not be
            // read.
            read = SUCCEEDED(ownDtm->QueryInterface(IID_IDtmParameter, reinterpret_cast<void**>(&ownParameter))) &&
                   ownParameter &&
                   SUCCEEDED(otherDtm->QueryInterface(IID_IDtmParameter, reinterpret_cast<void**>(&otherParameter))) &&
                   otherParameter && ownParameter->GetParameters(path, &ownDocument) == S_OK &&
                   otherParameter->GetParameters(path, &otherDocument) == S_OK &&
                   m_xmlMsg->ReadDtmVariables(ownDocument, group, own) &&
                   m_xmlMsg->ReadDtmVariables(otherDocument, group, other);
        }
        if (read)
            return CompareVariables(own, other);
        SendMessage(m_texts.unreadable, {});
        return false;
    } catch (...) {
        return false;
    }
}

bool COfflineCompare::CompareVariables(XmlNameValueList& own, XmlNameValueList& other)
{
    // The other instance's values are looked up by name, so the two documents may list their
    // variables in a different order.
    T_Pool<CComBSTR, CComBSTR> others;
    for (const T_TEXT_PAIR& variable : other.entries)
        others.Add(variable.first, variable.second);
    // Our own list drives the compare: a variable that only the other instance exports does not
    // affect the answer, and an empty own list counts as equal.
    for (const T_TEXT_PAIR& variable : own.entries) {
        CComBSTR otherValue;
        if (!others.Get(variable.first, std::addressof(otherValue))) {
            SendMessage(m_texts.missing, {variable.first.View()});
            return false;
        }
        // Compares text by the user's locale, case included, and not as numbers: "1.0" and "1"
        // differ. A null BSTR equals an empty one.
        if (::VarBstrCmp(variable.second, otherValue, LOCALE_USER_DEFAULT, 0) != VARCMP_EQ) {
            SendMessage(m_texts.differs, {variable.first.View(), variable.second.View(), otherValue.View()});
            return false;
        }
    }
    return true;
}

void COfflineCompare::SendMessage(LONG textId, std::initializer_list<std::wstring_view> arguments)
{
    if (!m_language)
        return;
    CComBSTR format;
    if (!m_language->LoadText(textId, std::addressof(format)))
        return;
    const CComBSTR message(FormatTexts(format.View(), arguments));
    m_language->sendOnErrorMessageText(message);
}

// The format "%s => %s<>%s" with Rate, 5 and 7 gives "Rate => 5<>7". Inserted arguments are not
// scanned again, so a "%s" inside a variable's value stays plain text and does not use up the next
// argument.
std::wstring COfflineCompare::FormatTexts(std::wstring_view format, std::initializer_list<std::wstring_view> arguments)
{
    std::wstring text;
    auto next = arguments.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // The length test keeps a "%" at the very end from reading past the format. The extra ++i
        // below skips the "s".
        if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L's' && next != arguments.end()) {
            text.append(*next++);
            ++i;
            continue;
        }
        text.push_back(format[i]);
    }
    return text;
}
