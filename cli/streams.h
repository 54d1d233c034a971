// What xml2html needs of the system besides files: its standard streams, kept from being taken
// by files when closed, the names that stand for them, spools for text bound for them, and
// telling two open files apart. streams_posix.cpp has it with POSIX calls, streams_win.cpp with
// Windows' own.
#pragma once

#include "filefailure.h"
#include "filesource.h"

#include <memory>
#include <optional>
#include <string>

// What --help says of where the outputs go, as this system has it.
extern const char* const OutputsHelp;

// To be called before anything is opened: any of descriptors 0 to 2 that is closed gets a
// placeholder on which reads and writes fail, so that no file opened later takes its number
// and receives what was meant for the closed stream. On Windows, where a closed stream has no
// handle that a file could take, the C runtime's standard streams are switched to binary mode,
// so that no line end is translated.
void GuardStandardDescriptors() noexcept;

// The input: "-" is standard input, and /dev/stdin, /dev/fd/N and /proc/self/fd/N are read
// through their descriptors (Windows has no such names). Throws TFileFailure.
std::unique_ptr<TFileSource> OpenInput(const std::string& Name);

// The stream that the output name Given stands for: "-", a name of a standard stream or a
// descriptor, or the very file that standard output or error is redirected to; written through
// the stream itself, so that ">>" appends and what others wrote before stays. Throws
// TFileFailure (naming Shown) for a stream that is closed or open for reading only.
std::optional<OSFile::THandle> StreamNamed(const std::string& Given, const std::string& Shown);

// Whether A and B are one file on a disk, by whatever names; with Regular, only a regular file
// counts.
bool SameFile(OSFile::THandle A, OSFile::THandle B, bool Regular = false);
// Where Stream is a pipe, lets it hold a writer's block, so that the program and the reader each
// do more at a time; a pipe that cannot grow stays as it is.
void WidenPipe(OSFile::THandle Stream) noexcept;
// Whether File is a character device (/dev/null, a terminal), which takes any number of writers.
bool IsCharacterDevice(OSFile::THandle File);
// Whether A and B are one stream: one file, the one console or terminal, one pipe.
bool SameStream(OSFile::THandle A, OSFile::THandle B);
// Whether the new names A and B would make one file.
bool SameNewName(const std::string& A, const std::string& B);

// A spool for a text bound for Stream after another: in the folder of the file Stream writes,
// where it has one, else in the system's folder for temporary files; Shown is set to that folder
// as messages name it. Throws TFileFailure that names the folder.
OSFile::THandle OpenStreamSpool(OSFile::THandle Stream, std::string& Shown);
