// Plays an import tool for the controller-project export's tests: writes
// its working folder and each argument on a line of its own into
// "record.txt" in its working folder, copies the slot list given after /C
// into "slotlist.csv" there, prints a line, and ends with the number in
// "exit-code.txt" beside it (0 without one; a negative number waits until
// it is ended).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    std::ofstream record("record.txt", std::ios::binary);
    char folder[4096];
    record << (getcwd(folder, sizeof folder) != nullptr ? folder : "?") << "\n";
    for (int i = 1; i < argc; ++i) {
        record << argv[i] << "\n";
        if (std::strcmp(argv[i], "/C") == 0 && i + 1 < argc) {
            std::ifstream in(argv[i + 1], std::ios::binary);
            std::ofstream("slotlist.csv", std::ios::binary)
                << std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    }
    record.close();
    std::printf(" Stub tool SUCCESS\n");
    std::fflush(stdout);
    int code = 0;
    std::ifstream("exit-code.txt") >> code;
    while (code < 0)
        pause();
    return code;
}
