// Register and coil numbers of an I/O module's signals, from a catalogue
// that is the bundled one with the temperature module's four inputs laid
// out anew (served by the real database server from a folder of the test's
// own) and the digital outputs as bundled.
#include "servicebus/CRegisterCoil.h"
#include "servicebus/tests/support/CatalogueServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The temperature inputs (signals 41-44, values 68-71) and the digital outputs.
constexpr ULONG Temperatures = 7;
constexpr ULONG DigitalOutputs = 6;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets a field of the row that the anchor (a unique key element) names.
void SetField(std::string& table, const std::string& anchor, const std::string& field, const std::string& value)
{
    const std::size_t row = table.find(anchor);
    ASSERT_NE(row, std::string::npos) << anchor;
    const std::string open = "<" + field + ">";
    const std::size_t start = table.find(open, row);
    const std::size_t end = table.find("</" + field + ">", start);
    ASSERT_NE(end, std::string::npos) << field;
    table.replace(start + open.size(), end - start - open.size(), value);
}

// The bundled catalogue in a folder of its own, with the temperature
// module's inputs as in the worked example (a 16-bit value at byte 0, two
// booleans at byte 2 bits 0 and 1) and a boolean at byte 1 bit 3, and
// register ranges of 9 and 4.
class FixtureCatalogue {
public:
    FixtureCatalogue()
    {
        std::random_device random;
        // The catalogue's folder inside a library's folder of its own: the
        // server trusts the catalogue as the library that names it.
        m_library =
            fs::temp_directory_path() / ("zv7-catalogue-" + std::to_string(random()) + "-" + std::to_string(random()));
        m_folder = m_library / "XML-Files";
        fs::create_directories(m_folder);
        // The tables only: the catalogue's folder holds the module pictures too.
        for (const auto& entry : fs::directory_iterator(CatalogueServer::BundledCatalogue()))
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), m_folder / entry.path().filename());
        std::string values = ReadText(m_folder / "Value.xml");
        struct Layout {
            const char* id;
            const char* type;
            const char* byte;
            const char* bit;
            const char* length;
        };
        for (const Layout& l : {Layout{"68", "3", "0", "0", "16"}, Layout{"69", "1", "2", "0", "1"},
                                Layout{"70", "1", "2", "1", "1"}, Layout{"71", "1", "1", "3", "1"}}) {
            const std::string anchor = std::string("<ValueID>") + l.id + "</ValueID>";
            SetField(values, anchor, "Datatyp", l.type);
            SetField(values, anchor, "ByteOffset", l.byte);
            SetField(values, anchor, "BitOffset", l.bit);
            SetField(values, anchor, "BitLen", l.length);
        }
        std::ofstream(m_folder / "Value.xml", std::ios::binary) << values;
        std::string modules = ReadText(m_folder / "Modul.xml");
        SetField(modules, "<ModulID>7</ModulID>", "RangeInput", "9");
        SetField(modules, "<ModulID>7</ModulID>", "RangeOutput", "4");
        std::ofstream(m_folder / "Modul.xml", std::ios::binary) << modules;
    }
    ~FixtureCatalogue()
    {
        std::error_code ec;
        if (!m_library.empty())
            fs::remove_all(m_library, ec);
    }
    std::string Folder() const { return m_folder.string() + "/"; }

private:
    fs::path m_library;
    fs::path m_folder;
};

// The register/coil text of a signal; an empty text may travel as none.
std::wstring Text(const T_ZV7_VALUE& signal)
{
    const BSTR text = signal.signal.registerCoil.registerCoil.m_str;
    return text ? std::wstring(text) : std::wstring();
}

class RegisterCoilTest : public ::testing::Test {
protected:
    // The signals of the module in database order, as the data set hands them out.
    std::vector<T_ZV7_VALUE> Signals(ULONG module)
    {
        std::vector<T_ZV7_VALUE> signals;
        T_ZV7_VALUE signal;
        for (ULONG position = 0; server.proxy->getSignalInformation(
                 static_cast<LONG>(module), E_IF_BRENK_LANGUAGE_INDEX_ENGLISH, position, &signal);
             ++position)
            signals.push_back(signal);
        return signals;
    }
    std::vector<std::wstring> Texts(CRegisterCoil& numbering, ULONG module)
    {
        std::vector<std::wstring> texts;
        for (T_ZV7_VALUE& signal : Signals(module)) {
            EXPECT_TRUE(numbering.FormatRegisterCoil(&signal));
            texts.push_back(Text(signal));
        }
        return texts;
    }

    FixtureCatalogue catalogue;
    CatalogueServer server{catalogue.Folder()};
};

TEST_F(RegisterCoilTest, SignalsGetTheirRegisterAndCoilFromTheirPlace)
{
    ULONG module = Temperatures;
    CRegisterCoil numbering(server.proxy.get(), &module);
    T_ZV7_VALUE first = Signals(module).at(0);
    EXPECT_FALSE(numbering.FormatRegisterCoil(&first)) << "no table yet";

    ASSERT_TRUE(numbering.BuildBitLengthTable());
    ASSERT_TRUE(numbering.SetStartAddresses(10, 0));
    // The last input lies before its predecessor: a new register, bit 3 + 8.
    EXPECT_EQ(Texts(numbering, module), (std::vector<std::wstring>{L"42", L"43 / 673", L"43 / 674", L"44 / 700"}));

    LONG input = 0;
    LONG output = 0;
    ASSERT_TRUE(numbering.GetRegisterCoilRanges(&input, &output));
    EXPECT_EQ(input, 4);
    EXPECT_EQ(output, 2);

    // Outputs count apart and take no high-byte shift: byte 1 bit 3 is bit 3.
    module = DigitalOutputs;
    ASSERT_TRUE(numbering.BuildBitLengthTable());
    ASSERT_TRUE(numbering.SetStartAddresses(0, 5));
    const std::vector<T_ZV7_VALUE> outputs = Signals(module);
    ASSERT_EQ(outputs.size(), 8u);
    T_ZV7_VALUE bit3 = outputs[3];
    ASSERT_EQ(bit3.mapping.uoffsetByteSB, 1);
    ASSERT_EQ(bit3.mapping.uoffsetBit, 3);
    LONG registerNumber = 0;
    LONG coil = 0;
    bool hasCoil = false;
    ASSERT_TRUE(numbering.ComputeRegisterCoil(bit3, &registerNumber, &coil, &hasCoil));
    EXPECT_EQ(registerNumber, 37);
    EXPECT_TRUE(hasCoil);
    EXPECT_EQ(coil, 36 * 16 + 3 + 1);
    EXPECT_FALSE(numbering.FormatRegisterCoil(&first)) << "a signal of the module before";
    EXPECT_EQ(Text(first), L"");

    // A module the database does not know gives no ranges and an empty table.
    module = 987654;
    input = output = 77;
    EXPECT_FALSE(numbering.GetRegisterCoilRanges(&input, &output));
    EXPECT_EQ(input + output, 154);
    EXPECT_TRUE(numbering.BuildBitLengthTable());
    EXPECT_FALSE(numbering.ComputeRegisterCoil(bit3, &registerNumber, &coil, &hasCoil));
    EXPECT_EQ(registerNumber, 0);
}

}  // namespace
