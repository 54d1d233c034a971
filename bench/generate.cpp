// Writes a generated teachers list of N teachers, the same bytes for the same N.
//   generate N > teachers.xml
#include "teachers.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    char* End = nullptr;
    const long Count = argc == 2 ? std::strtol(argv[1], &End, 10) : -1;
    if (argc != 2 || *End != '\0' || Count < 0 || Count > 10'000'000) {
        std::fprintf(stderr, "usage: generate N > teachers.xml   (0 <= N <= 10000000)\n");
        return 2;
    }
    const std::string Xml = TeachersXml(static_cast<int>(Count));
    const bool Written = std::fwrite(Xml.data(), 1, Xml.size(), stdout) == Xml.size();
    return std::fclose(stdout) == 0 && Written ? 0 : 1;
}
