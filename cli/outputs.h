// Where xml2html's two texts go. A file is staged (written beside its place and renamed over it
// only when the whole run has succeeded) where that keeps the file what it was: its mode, owner,
// links and attributes. Anything else is written in place, as a shell redirect would write it,
// and a name that is the program's own standard output or error is written through that stream.
// outputs.cpp does this with POSIX calls, outputs_win.cpp with Windows' own.
#pragma once

#include "fileio.h"

#include <memory>
#include <optional>
#include <string>

// A failure that names a file: "xml2html: NAME: MESSAGE", exit status 1.
struct TFileFailure {
    std::string Name;
    std::string Message;
};

// Names given that cannot work together: exit status 2, nothing written.
struct TUsageFailure {
    std::string Problem;
};

// What --help says of where the outputs go, as this system has it done.
extern const char* const OutputsHelp;

// To be called before anything is opened: any of descriptors 0 to 2 that is closed gets a
// placeholder on which reads and writes fail, so that no file opened later takes its number
// and receives what was meant for the closed stream. On Windows, where a closed stream has no
// handle that a file could take, the C runtime's standard streams are switched to binary mode,
// so that no line end is translated.
void GuardStandardDescriptors() noexcept;

// From here on, a terminating signal or a lack of memory removes the staged temporary files
// before the program ends: by the same signal, raised again, or with "Out of memory" and
// exit status 1. On Windows the system removes them when the program ends, however it ends:
// they are marked to be deleted until they are put in place.
void InstallCleanup();

// The input: "-" is standard input, and /dev/stdin, /dev/fd/N and /proc/self/fd/N are read
// through their descriptors (Windows has no such names). Throws TFileFailure.
std::unique_ptr<TFileSource> OpenInput(const std::string& Name);

// The page and the log (Log absent: the log is dropped), from naming them to putting the staged
// ones in place. Unless committed, every staged file is removed and no output replaced.
class TOutputs {
public:
    // Decides where each output goes without opening anything. Throws TUsageFailure when both
    // name the same file, and TFileFailure when one cannot be used at all (a closed stream, a
    // link loop, a folder).
    TOutputs(const std::string& Html, const std::optional<std::string>& Log);
    ~TOutputs();
    TOutputs(const TOutputs&) = delete;
    TOutputs& operator=(const TOutputs&) = delete;

    // Throws TUsageFailure when an output that would be written in place is the file Input:
    // emptied first, it would be read empty.
    void CheckInput(const TFileSource& Input) const;

    // Creates the staged files, opens the others and starts their writers. Throws TFileFailure.
    void Open();
    TTextSink& HtmlSink();
    TTextSink& LogSink();
    // Writes everything out (a log bound for the page's stream after the page) and closes.
    // Throws TFileFailure.
    void Finish();
    // Puts the staged files in place: both or, when the second fails, neither. Throws
    // TFileFailure.
    void Commit();

    class TOutput;

private:
    std::unique_ptr<TOutput> Html;
    std::unique_ptr<TOutput> Log;
    std::unique_ptr<TTextSink> Dropped;
};
