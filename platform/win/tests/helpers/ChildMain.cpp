// Started by the process tests: writes its working folder and each argument
// on a line of its own into the file named by the first argument, then
// exits with the number given as the second argument.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        return 100;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        return 101;
    }
    char folder[4096];
    std::fprintf(out, "%s\n", getcwd(folder, sizeof folder) != nullptr ? folder : "?");
    for (int i = 1; i < argc; ++i) {
        std::fprintf(out, "%s\n", argv[i]);
    }
    std::fclose(out);
    const int code = std::atoi(argv[2]);
    if (code < 0) {
        for (;;) {
            pause();  // until killed
        }
    }
    return code;
}
