// The program's arguments, its messages, and how it ends: as the system hands them over, shows
// them and ends a process.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The arguments after the program's name, in UTF-8 on Windows, where they are taken from the
// wide-character command line; as given elsewhere. Absent when one of them cannot be spelt in
// UTF-8.
std::optional<std::vector<std::string>> ProgramArguments(int argc, char** argv);

// Writes Text to standard error: on a Windows console, as the characters its UTF-8 stands for;
// elsewhere, byte for byte.
void PrintError(std::string_view Text);

// From here on, a lack of memory ends the program with "Out of memory" and exit status 1, and
// all threads allocate from one heap.
void InstallCleanup();

// Holds off, until the program ends, the signals (or on Windows Ctrl+C) that would end it.
void HoldSignals() noexcept;
