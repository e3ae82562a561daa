// Writes the converted form of every table of a database folder, as the
// database server validates and searches it, into an output folder, so
// that the catalogue can be checked against its schema by other tools.
//
//   zv7_hwdb_convert <database folder> <output folder>
#include "common/xmlhelperclass/CBrenkXMLMsg.h"
#include "platform/win/CodePage.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: zv7_hwdb_convert <database folder> <output folder>\n";
        return 2;
    }
    try {
        CBrenkXMLMsg store(CComBSTR(zv7::win::Utf8ToWide(argv[1])));
        const std::filesystem::path out(argv[2]);
        std::filesystem::create_directories(out);
        int failures = 0;
        for (int table = 0; table < CBrenkXMLMsg::TABLE_COUNT; ++table) {
            std::wstring path;
            std::wstring element;
            store.GetTableFile(table, path, element);
            CComBSTR converted;
            if (!store.LoadTable(table, converted)) {
                std::cerr << "cannot read table " << zv7::win::WideToUtf8(element) << "\n";
                ++failures;
                continue;
            }
            std::ofstream(out / (zv7::win::WideToUtf8(element) + ".xml"), std::ios::binary)
                << zv7::win::WideToUtf8(converted.View());
        }
        return failures == 0 ? 0 : 1;
    } catch (...) {
        std::cerr << "cannot open the database folder " << argv[1] << "\n";
        return 1;
    }
}
