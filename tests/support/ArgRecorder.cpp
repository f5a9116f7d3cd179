// A stand-in for a program the editor starts: writes the arguments it was
// given, one a line, to the file named by TW_ARG_RECORD, and exits. The file
// appears whole (written aside, then renamed), so a test that waits for it
// never reads half of it.

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* record = std::getenv("TW_ARG_RECORD");
    if (!record || !*record)
        return 2;
    const std::string target(record);
    const std::string aside = target + ".part";
    std::FILE* f = std::fopen(aside.c_str(), "wb");
    if (!f)
        return 1;
    for (int i = 1; i < argc; ++i) {
        std::fputs(argv[i], f);
        std::fputc('\n', f);
    }
    if (std::fclose(f) != 0)
        return 1;
    return std::rename(aside.c_str(), target.c_str()) == 0 ? 0 : 1;
}
