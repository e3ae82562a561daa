// The tool's device table (devices.csv) against the bundled hardware
// catalogue: every I/O module a station can hold has one row, with the
// catalogue's channel count, process-data sizes and kind, and its code
// selects a module-table row of the same sizes, whose templates exist. A
// controller project made from a row that drifted would address the wrong
// inputs and outputs.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <memory>
#include <string>

#include "l5xtool/CsvReaders.h"
#include "l5xtool/Tables.h"
#include "l5xtool/tests/support/L5xTestSupport.h"

namespace zv7::l5x {
namespace {

namespace fs = std::filesystem;

using Row = std::map<std::string, std::string>;

// The rows of one catalogue table: one element per row, one child per column.
std::vector<Row> ReadTable(const std::string& table)
{
    const fs::path file = test::SourceDir().parent_path() / "hwdb" / "catalogue" / (table + ".xml");
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET), xmlFreeDoc);
    std::vector<Row> rows;
    if (!doc)
        return rows;
    for (xmlNode* row = xmlDocGetRootElement(doc.get())->children; row; row = row->next) {
        if (row->type != XML_ELEMENT_NODE || table != reinterpret_cast<const char*>(row->name))
            continue;
        Row values;
        for (xmlNode* column = row->children; column; column = column->next) {
            if (column->type != XML_ELEMENT_NODE)
                continue;
            xmlChar* text = xmlNodeGetContent(column);
            values[reinterpret_cast<const char*>(column->name)] = text ? reinterpret_cast<const char*>(text) : "";
            xmlFree(text);
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

// What a controller needs to know of a module: its channels, its process
// data and its kind.
struct ModuleFacts {
    int channels = 0;
    int input = 0;
    int output = 0;
    std::string kind;  // the catalogue's sub-family: AI, AO, DI, DO, TI
    bool hart = false;

    bool operator==(const ModuleFacts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ModuleFacts& f)
{
    return os << f.kind << (f.hart ? " HART" : "") << ", " << f.channels << " channels, " << f.input << " bytes in, "
              << f.output << " bytes out";
}

// The catalogue's I/O modules by module id.
std::map<int, ModuleFacts> CatalogueModules()
{
    std::map<std::string, Row> telegrams;
    for (Row& t : ReadTable("Telegramm"))
        telegrams[t["TelID"]] = t;
    std::map<std::string, int> signals;
    for (Row& s : ReadTable("SignalList"))
        ++signals[s["ModulID"]];
    std::map<int, ModuleFacts> modules;
    for (Row& m : ReadTable("Modul")) {
        if (m["ModulTyp"] != "1")  // central modules are the station's head, not a slot's module
            continue;
        Row& telegram = telegrams[m["TelRef"]];
        modules[std::stoi(m["ModulID"])] =
            ModuleFacts{signals[m["ModulID"]], std::stoi(telegram["InputLen"]), std::stoi(telegram["OutputLen"]),
                        m["SubFamily"], m["HARTChann"] != "0"};
    }
    return modules;
}

// The kind each module code of the tool stands for.
struct CodeKind {
    const char* kind;
    bool hart;
};
const std::map<std::string, CodeKind> kCodeKinds{
    {"AI8H", {"AI", true}},   {"AI4H", {"AI", true}}, {"AO4H", {"AO", true}}, {"DI16", {"DI", false}},
    {"DI16C", {"DI", false}}, {"DO8", {"DO", false}}, {"TI4", {"TI", false}},
};

class DeviceTable : public ::testing::TestWithParam<const Generation*> { };

TEST_P(DeviceTable, EveryCatalogueModuleHasARowThatAgreesWithTheCatalogue)
{
    const Generation& g = *GetParam();
    const std::map<int, ModuleFacts> catalogue = CatalogueModules();
    ASSERT_EQ(catalogue.size(), 7u) << "the catalogue could not be read";

    const fs::path folder = test::SourceDir() / "xml" / g.program;
    const std::string bytes = test::ReadFile(folder / "devices.csv");
    const CatalogueParse parse = ParseCatalogue(bytes, "devices.csv");
    ASSERT_EQ(parse.problem, TextProblem::None);
    EXPECT_TRUE(parse.warnings.empty());

    std::map<int, int> rowsPerModule;
    for (const CatalogueEntry& e : parse.entries) {
        SCOPED_TRACE(e.description);
        ++rowsPerModule[e.moduleId];
        const auto module = catalogue.find(e.moduleId);
        ASSERT_NE(module, catalogue.end()) << "module id " << e.moduleId << " is not in the catalogue";

        // The row's own figures (channels, bytes in, bytes out) and its kind.
        const auto kind = kCodeKinds.find(e.code);
        ASSERT_NE(kind, kCodeKinds.end()) << "code " << e.code << " stands for no known kind";
        const ModuleFacts row{e.field6, e.field4, e.field5, kind->second.kind, kind->second.hart};
        EXPECT_EQ(row, module->second) << "module id " << e.moduleId;

        // The code selects a module-table row of the same sizes, with the
        // templates the assembly reads for it.
        const ModuleRow* tableRow = nullptr;
        for (const ModuleRow& r : g.rows)
            if (e.code == r.shown)
                tableRow = &r;
        ASSERT_NE(tableRow, nullptr) << "code " << e.code << " is no module of the tool";
        EXPECT_EQ(tableRow->input, module->second.input) << e.code;
        EXPECT_EQ(tableRow->output, module->second.output) << e.code;
        EXPECT_EQ(tableRow->total, tableRow->input + tableRow->output) << e.code;
        const std::string infix = g.memberTypeInfix;
        for (const auto& [letter, size] : {std::pair{'I', tableRow->input}, std::pair{'O', tableRow->output}}) {
            const std::string udt = std::string("UDT_") + tableRow->tmpl + infix + letter;
            const std::string content = test::ReadFile(folder / (udt + ".l5x"));
            EXPECT_EQ(content.empty(), size == 0) << udt;
            if (size > 0) {
                EXPECT_NE(content.find("Dimension=\"" + std::to_string(size) + "\""), std::string::npos) << udt;
                const std::string sm = std::string("SM_") + tableRow->tmpl + infix + letter;
                EXPECT_NE(test::ReadFile(folder / (sm + ".l5x")).find("Dimensions=\"" + std::to_string(size) + "\""),
                          std::string::npos)
                    << sm;
            }
        }
    }
    for (const auto& [id, facts] : catalogue)
        EXPECT_EQ(rowsPerModule[id], 1) << "module id " << id << " (" << facts << ")";
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, DeviceTable, ::testing::Values(&NewerGeneration(), &OlderGeneration()),
                         [](const auto& info) { return std::string(info.param->program); });

}  // namespace
}  // namespace zv7::l5x
