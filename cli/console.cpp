#include "console.h"

#include <cstdio>

std::optional<std::vector<std::string>> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrintError(std::string_view Text) {
    std::fwrite(Text.data(), 1, Text.size(), stderr);
}
