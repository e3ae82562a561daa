/*
 * Holds a DTM's data set: a name, a change state and a collection of channel parameters that it
 * owns and deletes. The channels come from CreateChannelParameters, which InitNewDeviceType runs
 * for a new device and Load runs for a stored one; InitNew gives the channels present their
 * starting values. Save writes the version, the own data and one record per channel in key order,
 * and Load reads them back in that order, so the two must change together. Many of the other
 * methods are fixed default answers that do nothing and leave their output arguments unwritten.
 */
#include "dtmcore/CDtmParameter.h"

#include "platform/com/CComPtr.h"

#include "dtmcore/CFDTMarshalledChannelParameter.h"
#include "dtmcore/CFDTProcessChannelParameter.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/StreamIO.h"

CDtmParameter::CDtmParameter(CDataSetFunctions* functions, CLanguageResources* language)
    : m_functions(functions), m_language(language)
{
}

CDtmParameter::~CDtmParameter()
{
    DropChannelParameters(0);
}

void CDtmParameter::DropChannelParameters(ULONG firstKey)
{
    // The count is taken once, because Remove would shrink it during the loop. Keys run from 0
    // without gaps, so with 5 channels and firstKey 3 the loop deletes keys 3 and 4 and keeps 0 to
    // 2.
    const ULONG count = m_channels.GetCount();
    for (ULONG key = firstKey; key < count; ++key) {
        CFDTChannelParameter* parameter = nullptr;
        if (m_channels.Get(key, &parameter)) {
            m_channels.Remove(key);
            delete parameter;
        }
    }
}

VARIANT_BOOL CDtmParameter::SetLanguage(LONG languageId, VARIANT_BOOL* result)
{
    VARIANT_BOOL answer = VARIANT_FALSE;
    // Any other language id, or a null language object, leaves the language as it is and answers
    // VARIANT_FALSE.
    if (m_language && (languageId == LanguageGerman || languageId == LanguageEnglish)) {
        m_language->SetLanguage(languageId == LanguageGerman ? ILanguageResources::German
                                                             : ILanguageResources::English);
        answer = VARIANT_TRUE;
    }
    if (result)
        *result = answer;
    return answer;
}

LONG CDtmParameter::SetParameters(CComBSTR)
{
    return 1;
}

bool CDtmParameter::GetParameters(CComBSTR*)
{
    return true;
}

HRESULT CDtmParameter::UploadRequest(BSTR, BSTR, VARIANT_BOOL*)
{
    return E_FAIL;
}

HRESULT CDtmParameter::DownloadRequest(BSTR, BSTR, VARIANT_BOOL*)
{
    return E_FAIL;
}

HRESULT CDtmParameter::CancelAction(BSTR, VARIANT_BOOL*)
{
    return E_FAIL;
}

bool CDtmParameter::GetDeviceTypeInfo(T_DEVICE_TYPE_INFO*)
{
    return true;
}

bool CDtmParameter::SetDeviceType(DTMDeviceTypeElement)
{
    return true;
}

bool CDtmParameter::InstallSchemaFiles(CComBSTR)
{
    return true;
}

void CDtmParameter::SetPrivateDialogEnabled(BYTE) { }

void CDtmParameter::OnChildParameterChanged(CComBSTR) { }

bool CDtmParameter::GetDeviceIconPath(CComBSTR*)
{
    return false;
}

bool CDtmParameter::GetDeviceIdentification(CComBSTR, CComBSTR*)
{
    return false;
}

bool CDtmParameter::GetDocumentation(LONG, const T_VERSION_INFO&, BSTR*)
{
    return false;
}

bool CDtmParameter::HasModuleInformation()
{
    return false;
}

HRESULT CDtmParameter::InitCompare(CComBSTR, VARIANT_BOOL*)
{
    return E_FAIL;
}

HRESULT CDtmParameter::Compare(VARIANT_BOOL*)
{
    return E_FAIL;
}

HRESULT CDtmParameter::ReleaseCompare(VARIANT_BOOL*)
{
    return E_FAIL;
}

bool CDtmParameter::GetOnlineCompareDocument(CComBSTR*)
{
    return false;
}

HRESULT CDtmParameter::GetDeviceStatusDocument(CComBSTR*)
{
    return E_FAIL;
}

bool CDtmParameter::AddSignalFunctions(CFunctionEntryList*)
{
    return false;
}

ULONG CDtmParameter::GetProcessChannelCount()
{
    // With a count of 0 there is no valid index, so the getter below refuses each one and leaves
    // the pointer unwritten.
    return 0;
}

bool CDtmParameter::GetProcessChannelParameter(ULONG, CFDTProcessChannelParameter**)
{
    return false;
}

bool CDtmParameter::BuildMarshalledChannels(std::vector<CComBSTR>*)
{
    return false;
}

ULONG CDtmParameter::GetMarshalledChannelCount()
{
    return 0;
}

bool CDtmParameter::GetMarshalledChannelParameter(ULONG, CFDTMarshalledChannelParameter**)
{
    return false;
}

void CDtmParameter::SetEnvironment(FDTXMLMsg* xmlMsg, CDtmProperties* properties)
{
    m_xmlMsg = xmlMsg;
    m_properties = properties;
}

void CDtmParameter::GetLanguage(LONG* language) const
{
    if (language)
        *language = m_language ? m_language->GetLanguage() : ILanguageResources::English;
}

bool CDtmParameter::GetName(CComBSTR* name) const
{
    if (name)
        *name = m_name.c_str();
    return true;
}

void CDtmParameter::SetName(CComBSTR name)
{
    // A null string becomes an empty name, and a longer one keeps only its first NameLength
    // characters.
    const std::wstring text(name.m_str ? name.m_str : L"");
    m_name = text.substr(0, NameLength);
}

bool CDtmParameter::GetChannelParameter(ULONG key, CFDTChannelParameter** parameter) const
{
    // The collection keeps ownership: the pointer is good only until DropChannelParameters deletes
    // the channel.
    return m_channels.Get(key, parameter);
}

void CDtmParameter::GetState(LONG* modified, LONG* state) const
{
    if (modified)
        *modified = m_modified;
    if (state)
        *state = m_state;
}

void CDtmParameter::SetModified()
{
    m_state = StateChanged;
    m_modified = 1;
}

void CDtmParameter::SetState(LONG state, LONG modified)
{
    m_state = state;
    m_modified = modified;
}

bool CDtmParameter::CreateChannelParameters()
{
    // New keys continue after the existing ones while index restarts at 0: with 2 channels present
    // and m_channelCount 3, the new ones get keys 2, 3 and 4. If the second creation fails, only
    // key 2 is dropped again and the earlier channels stay.
    const ULONG firstKey = m_channels.GetCount();
    for (ULONG index = 0; index < m_channelCount; ++index) {
        CFDTChannelParameter* parameter = CreateChannelParameter(index, m_functions);
        if (!parameter) {
            DropChannelParameters(firstKey);
            return false;
        }
        m_channels.Add(m_channels.GetCount(), parameter);
    }
    return true;
}

bool CDtmParameter::InitNewDeviceType(DTMDeviceTypeElement deviceType)
{
    // The type is set first, so a refused device type creates no channels.
    return SetDeviceType(deviceType) && CreateChannelParameters();
}

HRESULT CDtmParameter::InitNew()
{
    if (!InitOwnData())
        return E_FAIL;
    ULONG key = 0;
    CFDTChannelParameter* parameter = nullptr;
    // The first channel that is null or refuses ends the loop, and those before it stay
    // initialised. An empty collection passes.
    for (bool more = m_channels.GetNext(false, &key, &parameter); more;
         more = m_channels.GetNext(true, &key, &parameter))
        if (!parameter || !parameter->InitChannel())
            return E_FAIL;
    m_modified = 1;
    return S_OK;
}

HRESULT CDtmParameter::Save(IStream* stream, bool clearDirty)
{
    // The version goes first because Load needs it to read the own data and each channel record.
    if (!WriteULong(stream, GetVersion()) || !SaveOwnData(stream, clearDirty))
        return E_FAIL;
    for (ULONG position = 0; position < m_channels.GetCount(); ++position) {
        CFDTChannelParameter* parameter = nullptr;
        if (!m_channels.GetAtInKeyOrder(position, nullptr, &parameter) || !parameter ||
            !parameter->Save(stream, clearDirty))
            return E_FAIL;
    }
    // Reached only after the last record was written; a failed save leaves the modified mark as it
    // was.
    m_modified = 0;
    return S_OK;
}

bool CDtmParameter::MayEndBeforeChannelRecord(ULONG) const
{
    return false;
}

namespace {

// Nothing is left to read; false also when the stream cannot tell.
bool AtStreamEnd(IStream* stream)
{
    ULARGE_INTEGER here{};
    ULARGE_INTEGER end{};
    LARGE_INTEGER none{};
    if (stream->Seek(none, STREAM_SEEK_CUR, &here) != S_OK || stream->Seek(none, STREAM_SEEK_END, &end) != S_OK)
        return false;
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(here.QuadPart);
    // The position is put back before the answer, so the next record still reads from where the
    // stream stood. At position 120 of 120 bytes the answer is true, at 80 of 120 false.
    return stream->Seek(back, STREAM_SEEK_SET, nullptr) == S_OK && here.QuadPart == end.QuadPart;
}

}  // namespace

HRESULT CDtmParameter::Load(IStream* stream)
{
    // The own data as it was: a stream whose channel records do not read
    // must not leave the data set half loaded.
    // A data set that cannot save its own data yet (a new one without its
    // module) has nothing to lose.
    CComPtr<IStream> before;
    if (CreateStreamOnHGlobal(nullptr, TRUE, &before) != S_OK || !SaveOwnData(before, false))
        before = nullptr;
    const auto restore = [&] {
        LARGE_INTEGER start{};
        // The snapshot holds the own data alone, without a leading version, and was written in the
        // current format, hence GetVersion() and not the version read from the stream.
        if (before && before->Seek(start, STREAM_SEEK_SET, nullptr) == S_OK)
            LoadOwnData(before, GetVersion());
    };
    ULONG version = 0;
    if (!ReadULong(stream, &version) || !LoadOwnData(stream, version)) {
        restore();
        return E_FAIL;
    }
    const ULONG firstKey = m_channels.GetCount();
    // A failure here has already dropped the channels it created, so only the own data needs
    // restoring.
    if (!CreateChannelParameters()) {
        restore();
        return E_FAIL;
    }
    bool ended = false;
    for (ULONG position = 0; position < m_channels.GetCount(); ++position) {
        CFDTChannelParameter* parameter = nullptr;
        // Once set, ended stays set: if the stream stops after two of four records and may end at
        // position 2, channels 0 and 1 are loaded while 2 and 3 get their initial values. Where an
        // early end is not allowed, the stream is not probed and the channel's own Load decides.
        if (!ended && MayEndBeforeChannelRecord(position) && AtStreamEnd(stream))
            ended = true;
        if (!m_channels.GetAtInKeyOrder(position, nullptr, &parameter) || !parameter ||
            !(ended ? parameter->InitChannel() : parameter->Load(stream, version))) {
            // A set whose records did not read holds nothing worth keeping.
            DropChannelParameters(firstKey);
            restore();
            return E_FAIL;
        }
    }
    m_state = StateLoaded;
    return S_OK;
}
