#include "hwdb/CBrenkHWDBStub.h"

#include "hwdb/CBrenkHWDBRecordCodec.h"
#include "hwdb/CBrenkIdlConvert.h"
#include "hwdb/ICBrenkHWDB.h"

#include <cstring>

using zv7::com::CWireReader;
using zv7::com::CWireWriter;

namespace {

// A record that the called method fills and the stub frees after sending.
template <class Record>
struct OutRecord {
    Record value;
    OutRecord() { std::memset(static_cast<void*>(&value), 0, sizeof value); }
    ~OutRecord() {
        if constexpr (requires(Record* r) { CBrenkIdlConvert::Free(r); }) CBrenkIdlConvert::Free(&value);
    }
};

// A text that the called method hands out.
struct OutText {
    BSTR value = nullptr;
    ~OutText() { SysFreeString(value); }
};

bool ReadLanguage(CWireReader& in, E_IF_BRENK_LANGUAGE_INDEX& language) {
    std::int32_t raw;
    if (!in.ReadI32(raw)) return false;
    language = static_cast<E_IF_BRENK_LANGUAGE_INDEX>(raw);
    return true;
}

// Sends the record after success; a value the channel cannot carry turns
// the answer into a failure rather than a half record.
template <class Record>
HRESULT Answer(HRESULT hr, const Record& record, CWireWriter& out) {
    if (FAILED(hr)) return hr;
    return CBrenkHWDBRecordCodec::Write(out, record) ? hr : DISP_E_BADVARTYPE;
}

HRESULT AnswerTexts(HRESULT hr, std::initializer_list<BSTR> texts, CWireWriter& out) {
    if (SUCCEEDED(hr))
        for (BSTR text : texts) out.WriteBstr(text);
    return hr;
}

}  // namespace

HRESULT CBrenkHWDBStub::Invoke(IUnknown* object, ULONG method, CWireReader& in, CWireWriter& out) {
    auto* db = static_cast<ICBrenkHWDB*>(object);
    std::int32_t id = 0;
    std::uint32_t position = 0;
    E_IF_BRENK_LANGUAGE_INDEX language{};
    // The methods' leading arguments, as most of them have them.
    const auto idLanguage = [&] { return in.ReadI32(id) && ReadLanguage(in, language); };
    const auto idLanguagePosition = [&] { return idLanguage() && in.ReadU32(position); };
    HRESULT hr;
    switch (method) {
        case DISPID_HWDB_TEST: {
            INT value = 0;
            hr = db->Test(&value);
            if (SUCCEEDED(hr)) out.WriteI32(value);
            return hr;
        }
        case DISPID_HWDB_SETXMLSCHEMAPATH: {
            OutText path;
            if (!in.ReadBstr(&path.value)) return RPC_E_INVALID_DATA;
            return db->setXMLSchemaPath(path.value);
        }
        case DISPID_HWDB_GETMODULINFORMATION: {
            OutRecord<PQ_IF_ZV7ModulInfo> info;
            if (!idLanguagePosition()) return RPC_E_INVALID_DATA;
            ULONG moved = position;
            hr = db->getModulInformation(static_cast<E_IF_ZV7MODUL_TYPE>(id), language, &moved, &info.value);
            out.WriteU32(moved);  // moves on failure too
            return Answer(hr, info.value, out);
        }
        case DISPID_HWDB_GETMODULINFORMATIONBYMODULID:
        case DISPID_HWDB_GETMODULINFORMATIONBYHARDWAREID: {
            OutRecord<PQ_IF_ZV7ModulInfo> info;
            if (!idLanguage()) return RPC_E_INVALID_DATA;
            hr = method == DISPID_HWDB_GETMODULINFORMATIONBYMODULID
                     ? db->getModulInformationByModulID(id, language, &info.value)
                     : db->getModulInformationByHardwareID(id, language, &info.value);
            return Answer(hr, info.value, out);
        }
        case DISPID_HWDB_ISPROFIBUSKPX: {
            VARIANT_BOOL flag = VARIANT_FALSE;
            if (!in.ReadI32(id)) return RPC_E_INVALID_DATA;
            hr = db->isProfibusKPX(id, &flag);
            if (SUCCEEDED(hr)) out.WriteI16(flag);
            return hr;
        }
        case DISPID_HWDB_GETREGISTERCOILRANGES: {
            ULONG input = 0;
            ULONG output = 0;
            if (!in.ReadI32(id)) return RPC_E_INVALID_DATA;
            hr = db->getRegisterCoilRanges(id, &input, &output);
            if (SUCCEEDED(hr)) {
                out.WriteU32(input);
                out.WriteU32(output);
            }
            return hr;
        }
        case DISPID_HWDB_GETMODULSIGNALSTOPRINT:
        case DISPID_HWDB_GETMODULHARTCHANNELS: {
            LONG value = 0;
            if (!in.ReadI32(id)) return RPC_E_INVALID_DATA;
            hr = method == DISPID_HWDB_GETMODULSIGNALSTOPRINT ? db->getModulSignalsToPrint(id, &value)
                                                               : db->getModulHartChannels(id, &value);
            if (SUCCEEDED(hr)) out.WriteI32(value);
            return hr;
        }
        case DISPID_HWDB_GETMODULCONFIGINFORMATION: {
            OutRecord<PQ_IF_ZV7ConfigInfo> info;
            if (!in.ReadI32(id)) return RPC_E_INVALID_DATA;
            return Answer(db->getModulConfigInformation(id, &info.value), info.value, out);
        }
        case DISPID_HWDB_GETMODULCONFIGINFORMATIONBMCP: {
            OutRecord<T__IFZV7_CONFIG_BMCP_MODULE> info;
            if (!in.ReadI32(id)) return RPC_E_INVALID_DATA;
            return Answer(db->getModulConfigInformationBMCP(id, &info.value), info.value, out);
        }
        case DISPID_HWDB_GETPARAMETERINFORMATION:
        case DISPID_HWDB_GETSIGNALPARAMETERINFORMATION:
        case DISPID_HWDB_GETSIGNALINFORMATION:
        case DISPID_HWDB_GETDIAGNOSEINFORMATION:
        case DISPID_HWDB_GETSIGNALDIAGNOSEINFORMATION: {
            OutRecord<PQ_IF_ZV7_VALUE> value;
            if (!idLanguagePosition()) return RPC_E_INVALID_DATA;
            using Query = HRESULT (ICBrenkHWDB::*)(LONG, E_IF_BRENK_LANGUAGE_INDEX, ULONG, PQ_IF_ZV7_VALUE*);
            Query query = method == DISPID_HWDB_GETPARAMETERINFORMATION ? &ICBrenkHWDB::getParameterInformation
                          : method == DISPID_HWDB_GETSIGNALPARAMETERINFORMATION
                              ? &ICBrenkHWDB::getSignalParameterInformation
                          : method == DISPID_HWDB_GETSIGNALINFORMATION ? &ICBrenkHWDB::getSignalInformation
                          : method == DISPID_HWDB_GETDIAGNOSEINFORMATION ? &ICBrenkHWDB::getDiagnoseInformation
                                                                          : &ICBrenkHWDB::getSignalDiagnoseInformation;
            return Answer((db->*query)(id, language, position, &value.value), value.value, out);
        }
        case DISPID_HWDB_GETPARAMETERNAME:
        case DISPID_HWDB_GETDIAGNOSENAME:
        case DISPID_HWDB_GETSIGNALNAME: {
            OutText name;
            OutText tooltip;
            if (!idLanguage()) return RPC_E_INVALID_DATA;
            using Query = HRESULT (ICBrenkHWDB::*)(LONG, E_IF_BRENK_LANGUAGE_INDEX, BSTR*, BSTR*);
            Query query = method == DISPID_HWDB_GETPARAMETERNAME  ? &ICBrenkHWDB::getParameterName
                          : method == DISPID_HWDB_GETDIAGNOSENAME ? &ICBrenkHWDB::getDiagnoseName
                                                                  : &ICBrenkHWDB::getSignalName;
            hr = (db->*query)(id, language, &name.value, &tooltip.value);
            return AnswerTexts(hr, {name.value, tooltip.value}, out);
        }
        case DISPID_HWDB_GETCHOICEINFORMATION: {
            OutRecord<PQ__IF_ZV7Choice> choice;
            if (!idLanguagePosition()) return RPC_E_INVALID_DATA;
            return Answer(db->getChoiceInformation(id, language, position, &choice.value), choice.value, out);
        }
        case DISPID_HWDB_GETCHOICEINFORMATIONBYVALUE: {
            std::int32_t value = 0;
            LONG handle = 0;
            OutText text;
            if (!in.ReadI32(id) || !in.ReadI32(value) || !ReadLanguage(in, language)) return RPC_E_INVALID_DATA;
            hr = db->getChoiceInformationByValue(id, value, language, &handle, &text.value);
            if (SUCCEEDED(hr)) out.WriteI32(handle);
            return AnswerTexts(hr, {text.value}, out);
        }
        case DISPID_HWDB_GETKPXSTATEBYVALUE: {
            std::uint8_t state = 0;
            OutText text;
            if (!in.ReadU8(state) || !ReadLanguage(in, language)) return RPC_E_INVALID_DATA;
            hr = db->getKPXStateByValue(state, language, &text.value);
            return AnswerTexts(hr, {text.value}, out);
        }
        case DISPID_HWDB_GETSIGNALNUMBER:
        case DISPID_HWDB_GETSIGNALHANDLE: {
            LONG handle = 0;
            if (!in.ReadI32(id) || !in.ReadU32(position)) return RPC_E_INVALID_DATA;
            hr = method == DISPID_HWDB_GETSIGNALNUMBER ? db->getSignalNumber(id, static_cast<LONG>(position), &handle)
                                                       : db->getSignalHandle(id, position, &handle);
            if (SUCCEEDED(hr)) out.WriteI32(handle);
            return hr;
        }
        case DISPID_HWDB_GETOPERATIONMODE: {
            OutRecord<PQ__IF_ZV7OperationMode> mode;
            if (!idLanguagePosition()) return RPC_E_INVALID_DATA;
            return Answer(db->getOperationMode(id, language, position, &mode.value), mode.value, out);
        }
        case DISPID_HWDB_GETALLOWEDVALUEINFORMATION: {
            LONG raw = 0;
            OutText text;
            if (!idLanguage()) return RPC_E_INVALID_DATA;
            hr = db->getAllowedValueInformation(id, language, &raw, &text.value);
            if (SUCCEEDED(hr)) out.WriteI32(raw);
            return AnswerTexts(hr, {text.value}, out);
        }
        case DISPID_HWDB_GETDATABASERELEASENOTESINFORMATION: {
            OutRecord<PQ__IF_ZV7DBVersion> version;
            return Answer(db->getDatabaseReleaseNotesInformation(&version.value), version.value, out);
        }
        case DISPID_HWDB_GETTEXT: {
            OutText text;
            if (!idLanguage()) return RPC_E_INVALID_DATA;
            hr = db->getText(id, language, &text.value);
            return AnswerTexts(hr, {text.value}, out);
        }
        default:
            return E_NOTIMPL;
    }
}
