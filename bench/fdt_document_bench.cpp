// The FDT document object: what building and validating a document costs
// against parsing and validating the finished text with the same schema set
// in the same run (counter document_ratio: the object's time over that
// floor). Two documents: the parameter document of a full station (the
// central module's data set with its bus address and sixteen I/O modules in
// its internal topology, built by the calls a DTM makes one after another)
// and a DP-V1 ReadResponse with a data block.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/BenchTiming.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlSchemaCache.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSlots = 16;

const CComBSTR& SchemaFolder()
{
    static const CComBSTR folder(fs::path(ZV7_FDT_SCHEMA_DIR).wstring().c_str());
    return folder;
}

// The frame's schema set, each file under its namespace, as the document
// object loads it.
CXmlSchemaCache FrameSchemas()
{
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    for (const auto& entry : fs::recursive_directory_iterator(ZV7_FDT_SCHEMA_DIR)) {
        const std::wstring name = entry.path().filename().wstring();
        if (!entry.is_regular_file() || !name.ends_with(L"Schema.xml"))
            continue;
        cache.add(L"x-schema:" + name, entry.path().wstring());
    }
    return cache;
}

// Parsing and validating the finished text: the floor of the comparison.
class Floor {
public:
    Floor() : m_document(CXmlDocument::create())
    {
        m_document.setAsync(false);
        m_document.setValidateOnParse(false);
        m_document.setResolveExternals(false);
        m_document.setSchemas(FrameSchemas());
    }
    bool ParseAndValidate(const CComBSTR& text)
    {
        return m_document.loadXML(text.m_str) && !m_document.validate().failed();
    }

private:
    CXmlDocument m_document;
};

// Runs the benchmark's loop on the document object, then times the object
// and the floor on the text it built in alternating rounds and sets the
// ratio of their best rounds. Both run on this thread, so the processor
// time they use is what they cost, however loaded the machine is.
template <class Build>
void CompareWithFloor(benchmark::State& state, Build&& build)
{
    CComBSTR text;
    if (!build(text)) {
        state.SkipWithError("the document does not build or does not validate");
        return;
    }
    Floor floor;
    if (!floor.ParseAndValidate(text)) {
        state.SkipWithError("the built document does not validate on its own");
        return;
    }
    bool failed = false;
    auto buildOnce = [&] { failed = !build(text) || failed; };
    auto parseOnce = [&] { benchmark::DoNotOptimize(floor.ParseAndValidate(text)); };
    zv7bench::TimedLoop(state, buildOnce);
    // Many short rounds: the more rounds, the likelier one of each side runs
    // undisturbed by the neighbours on a busy machine.
    const auto [built, parsed] = zv7bench::BestOfAlternatingRounds<zv7bench::ProcessCpuClock>(
        buildOnce, parseOnce, 40, std::chrono::milliseconds(5));
    if (failed) {
        state.SkipWithError("the document failed to build");
        return;
    }
    state.counters["bytes"] = static_cast<double>(text.Length());
    state.counters["built_us"] = built * 1e6;
    state.counters["floor_us"] = parsed * 1e6;
    state.counters["document_ratio"] = parsed > 0 ? built / parsed : 0.0;
}

T_DEVICE_TYPE_INFO CentralModule()
{
    T_DEVICE_TYPE_INFO type;
    type.deviceTypeInformation = L"ZV7-KPX-DP";
    type.name = L"ZV7 central module PROFIBUS DP";
    type.vendor = L"Maker";
    type.version = L"2.1.0.3";
    type.date = L"2026-12-01";
    type.manufacturerId = 158;
    type.deviceTypeId = 1178;
    type.subDeviceType = L"0";
    type.languageCount = 2;
    type.languageIds[0] = 1031;
    type.languageIds[1] = 1033;
    type.requiredProtocol = 1;
    type.supportedProtocol = 3;
    return type;
}

XmlInternalChannelList Station()
{
    XmlInternalChannelList channels;
    for (int slot = 1; slot <= kSlots; ++slot) {
        XmlInternalChannel channel;
        channel.module = ModuleElement(slot);
        channel.versionInformation = VersionInformationElement(L"ZV7 I/O module", L"Maker", L"1.4.0.0", L"2026-11-20");
        for (int i = 1; i <= 4; ++i) {
            const std::wstring id = L"Slot" + std::to_wstring(slot) + L"_Channel" + std::to_wstring(i);
            channel.channelReferences.Append(ChannelReferenceElement(id.c_str()));
        }
        channels.Append(channel);
    }
    return channels;
}

void BM_DtmParameterDocumentOf16Slots(benchmark::State& state)
{
    FDTXMLMsg document(SchemaFolder());
    const T_DEVICE_TYPE_INFO central = CentralModule();
    const XmlInternalChannelList station = Station();
    CompareWithFloor(state, [&](CComBSTR& text) {
        return document.CreateDtmParameter(L"KPX_1", central, 0, 1, text) &&
               document.AddMasterSlaveBus(3, L"0A0B0C0D", text) && document.AddInternalTopology(station, text);
    });
}
BENCHMARK(BM_DtmParameterDocumentOf16Slots)->Unit(benchmark::kMicrosecond);

void BM_DpV1ReadResponseDocument(benchmark::State& state)
{
    FDTXMLMsg document(SchemaFolder());
    const CComBSTR reference(L"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    const CComBSTR data(L"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D");
    CompareWithFloor(state,
                     [&](CComBSTR& text) { return document.CreateReadResponse(1, 2, reference, 0, data, text); });
}
BENCHMARK(BM_DpV1ReadResponseDocument)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
