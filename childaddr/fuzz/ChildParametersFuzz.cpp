// Fuzz target of the reading of a child DTM's parameter document (its bus
// address, tag and version information): a fixed seed and a bounded number
// of inputs (argument 1, default 3000), made from the fixture documents by
// mutation (byte flips, truncation, splices of two documents, odd attribute
// values, removed elements). Each input is read twice; both readings must
// agree, and an entry must never claim an address the reading did not find.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "childaddr/CChildDtmList.h"
#include "childaddr/tests/support/FakeFrame.h"
#include "platform/com/CComPtr.h"

using childaddr_test::FakeFrame;
using childaddr_test::Fixture;

namespace {

int failures = 0;

void Check(bool ok, const char* what, std::size_t input)
{
    if (!ok) {
        ++failures;
        std::fprintf(stderr, "input %zu: %s\n", input, what);
    }
}

std::wstring Mutate(std::wstring s, std::mt19937& rng, const std::vector<std::wstring>& seeds)
{
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    static const wchar_t* const oddValues[] = {L"-1", L"256", L"4294967296",           L"",      L"x",     L"007",
                                               L" 3", L"1e3", L"99999999999999999999", L"&amp;", L"\u00e4"};
    const int rounds = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < rounds; ++i) {
        switch (rng() % 6) {
        case 0:  // flip a character
            if (!s.empty())
                s[pick(s.size())] = static_cast<wchar_t>(32 + rng() % 95);
            break;
        case 1:  // truncate
            s.resize(pick(s.size() + 1));
            break;
        case 2: {  // splice in a part of another document
            const std::wstring& other = seeds[pick(seeds.size())];
            const std::size_t from = pick(other.size());
            s.insert(pick(s.size() + 1), other.substr(from, pick(400)));
            break;
        }
        case 3: {  // an attribute value replaced
            const std::size_t quote = s.find(L'"', pick(s.size()));
            const std::size_t end = quote == std::wstring::npos ? quote : s.find(L'"', quote + 1);
            if (end != std::wstring::npos)
                s.replace(quote + 1, end - quote - 1, oddValues[pick(std::size(oddValues))]);
            break;
        }
        case 4: {  // an element removed
            const std::size_t open = s.find(L'<', pick(s.size()));
            const std::size_t close = open == std::wstring::npos ? open : s.find(L"/>", open);
            if (close != std::wstring::npos)
                s.erase(open, close + 2 - open);
            break;
        }
        default:  // a second root
            s += L"<FDT/>";
            break;
        }
    }
    return s;
}

bool SameEntry(const wendal::CChildDtmEntry& a, const wendal::CChildDtmEntry& b)
{
    return a.writable == b.writable && (!a.writable || a.address == b.address) && a.tag == b.tag &&
           a.device == b.device && a.vendor == b.vendor && a.version == b.version && a.date == b.date;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3000;
    const std::vector<std::wstring> seeds = {Fixture("masterslave.xml"), Fixture("slaveaddress.xml"),
                                             Fixture("ffh1.xml"),        Fixture("tagonly.xml"),
                                             Fixture("ffnolink.xml"),    Fixture("module.xml")};
    for (const std::wstring& seed : seeds) {
        if (seed.empty()) {
            std::fprintf(stderr, "missing fixture\n");
            return 1;
        }
    }
    CComPtr<FakeFrame> frame(new FakeFrame);
    wendal::CChildDtmList list(frame->Unknown(), CComBSTR(L"GRT1"));
    std::mt19937 rng(39);
    for (std::size_t input = 0; input < count; ++input) {
        const std::wstring text = Mutate(seeds[input % seeds.size()], rng, seeds);
        const CComBSTR document(text.c_str());
        wendal::CChildDtmEntry first;
        wendal::CChildDtmEntry second;
        const bool read = list.readChildDocument(document, first);
        Check(read == list.readChildDocument(document, second), "readings disagree", input);
        if (read) {
            Check(SameEntry(first, second), "entries disagree", input);
            Check(!first.writable || text.find(L"ddress") != std::wstring::npos ||
                      text.find(L"ThisNode") != std::wstring::npos,
                  "address without an address element", input);
        }
    }
    std::printf("%zu inputs, %d failures\n", count, failures);
    return failures == 0 ? 0 : 1;
}
