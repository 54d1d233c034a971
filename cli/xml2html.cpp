// xml2html: the converter for scripts and batch work.
//
//   xml2html [-o FILE | --output FILE] [-l FILE | --log FILE] INPUT
//
// Exit status: 0 done, 1 a file could not be read or written (or memory ran out), 2 bad usage.
// Where each output goes, and which are staged, is in outputs.h.
#include "outputs.h"
#include "saxunit.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* Program = "xml2html";

constexpr const char* Usage =
    R"(Usage: xml2html [-o FILE | --output FILE] [-l FILE | --log FILE] INPUT
Converts the XML list of teachers INPUT into an HTML page with a table.

  -o, --output FILE  write the HTML page to FILE (default: standard output)
  -l, --log FILE     write the trace log of the scan to FILE
      --help         show this help and exit
      --version      show the version and exit

"-" as INPUT is standard input, and as FILE standard output; a file named "-"
is "./-". A FILE that is standard output or error (/dev/stdout, /dev/fd/2, or
the file a stream is redirected to) is written through that stream; where page
and log go to one stream, the log follows the page.

A regular FILE, or a new one, is replaced only when the whole run has succeeded:
it is written beside its place and renamed over it, keeping its mode (and, for
root, its owner). A symbolic link is followed, and a missing target made. Any
other FILE is written in place, as a shell redirect would: a device, pipe or
terminal, a file with other hard links or extended attributes, another user's
file, or one in a folder that is not writable.

Exit status: 0 done, 1 a file could not be read or written or memory ran out,
2 bad usage.
)";

struct TOptions {
    std::string Input;
    std::string Output = "-";
    std::optional<std::string> LogFile;
};

[[noreturn]] void UsageError(const std::string& Problem) {
    std::fprintf(stderr, "%s: %s (try '%s --help')\n", Program, Problem.c_str(), Program);
    std::exit(2);
}

// The value of option Short or Long when Arg is that option, in any of the forms -o FILE, -oFILE,
// --output FILE and --output=FILE; a separate value is taken from argv[++I].
std::optional<std::string> OptionValue(std::string_view Arg, std::string_view Short,
                                       std::string_view Long, int argc, char** argv, int& I) {
    std::string_view Value;
    if (Arg == Short || Arg == Long) {
        if (I + 1 == argc) UsageError("option '" + std::string(Arg) + "' needs a file name");
        Value = argv[++I];
    } else if (Arg.starts_with(Short)) {
        Value = Arg.substr(Short.size());
    } else if (Arg.starts_with(Long) && Arg.substr(Long.size()).starts_with('=')) {
        Value = Arg.substr(Long.size() + 1);
    } else {
        return std::nullopt;
    }
    if (Value.empty()) UsageError("option '" + std::string(Arg) + "' needs a file name");
    return std::string(Value);
}

TOptions ParseArguments(int argc, char** argv) {
    TOptions Options;
    std::vector<std::string> Inputs;
    bool OptionsEnded = false;
    for (int I = 1; I < argc; ++I) {
        const std::string_view Arg = argv[I];
        if (OptionsEnded || Arg == "-" || !Arg.starts_with('-')) {
            Inputs.emplace_back(Arg);
        } else if (Arg == "--") {
            OptionsEnded = true;
        } else if (Arg == "--help") {
            std::fputs(Usage, stdout);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        } else if (Arg == "--version") {
            std::printf("%s %s\n", Program, XMLSAX_VERSION);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        } else if (auto Output = OptionValue(Arg, "-o", "--output", argc, argv, I)) {
            Options.Output = *Output;
        } else if (auto Log = OptionValue(Arg, "-l", "--log", argc, argv, I)) {
            Options.LogFile = *Log;
        } else {
            UsageError("unknown option '" + std::string(Arg) + "'");
        }
    }
    if (Inputs.size() != 1)
        UsageError(Inputs.empty() ? "no input file given" : "more than one input file given");
    Options.Input = Inputs.front();
    return Options;
}

// The conversion, from opening its files to putting the staged outputs in place.
int Run(const TOptions& Options) {
    TOutputs Outputs(Options.Output, Options.LogFile);
    const std::unique_ptr<TFileSource> Source = OpenInput(Options.Input);
    Outputs.CheckInput(*Source);
    Outputs.Open();
    SAX Engine;
    Engine.StreamTo(&Outputs.HtmlSink(), &Outputs.LogSink());
    try {
        Engine.ParseFrom(*Source);
    } catch (const EInOutError& Error) {
        throw TFileFailure{Options.Input == "-" ? "standard input" : Options.Input, Error.what()};
    }
    Outputs.Finish();
    Outputs.Commit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    GuardStandardDescriptors();
    // Before anything is allocated: where memory runs out, even a throw can fail.
    InstallCleanup();
    const TOptions Options = ParseArguments(argc, argv);
    try {
        return Run(Options);
    } catch (const TUsageFailure& Failure) {
        UsageError(Failure.Problem);
    } catch (const TFileFailure& Failure) {
        std::fprintf(stderr, "%s: %s: %s\n", Program, Failure.Name.c_str(),
                     Failure.Message.c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: Out of memory\n", Program);
    }
    return 1;
}
