// xml2html: the converter for scripts and batch work.
//
//   xml2html [-o FILE | --output FILE] [-l FILE | --log FILE] [--no-sync] INPUT
//
// Exit status: 0 done, 1 a file could not be read or written (or memory ran out), 2 bad usage.
// Where each output goes is in outputs.h, and how a file is written over in replace.h.
// XML2HTML_THREADS=N converts on at most N threads; 1 is the one-thread conversion.
#include "chunked.h"
#include "console.h"
#include "outputs.h"
#include "quoting.h"
#include "saxunit.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* Program = "xml2html";

constexpr const char* UsageHead =
    R"(Usage: xml2html [-o FILE | --output FILE] [-l FILE | --log FILE] [--no-sync] INPUT
Converts the XML list of teachers INPUT into an HTML page with a table.

  -o, --output FILE  write the HTML page to FILE (default: standard output)
  -l, --log FILE     write the trace log of the scan to FILE
      --no-sync      do not wait until the disk holds the files (for scratch output:
                     a power loss soon after may lose them)
      --help         show this help and exit
      --version      show the version and exit

)";

constexpr const char* UsageTail =
    R"(
Exit status: 0 done, 1 a file could not be read or written or memory ran out,
2 bad usage.
)";

struct TOptions {
    std::string Input;
    std::string Output = "-";
    std::optional<std::string> LogFile;
    bool Durable = true;
};

// Ends the program once what it printed is written; when it cannot be, with the reason and exit
// status 1.
[[noreturn]] void EndPrinting() {
    if (std::fflush(stdout) == 0) std::exit(0);
    const int Failed = errno;
    std::string Message;
    if (Failed == ENOSPC)
        Message = InOutErrorMessage(TInOutCode::DiskFull);
    else if (Failed == EBADF)
        Message = InOutErrorMessage(TInOutCode::InvalidFileHandle);
    else
        Message = EGeneralError(Failed).what();
    PrintError(std::string(Program) + ": standard output: " + Message + "\n");
    std::exit(1);
}

[[noreturn]] void UsageError(const std::string& Problem) {
    PrintError(std::string(Program) + ": " + Problem + " (try '" + Program + " --help')\n");
    std::exit(2);
}

// The value of option Short or Long when Arg is that option, in any of the forms -o FILE, -oFILE,
// --output FILE and --output=FILE; a separate value is taken from Args[++I].
std::optional<std::string> OptionValue(std::string_view Arg, std::string_view Short,
                                       std::string_view Long, const std::vector<std::string>& Args,
                                       std::size_t& I) {
    std::string_view Value;
    if (Arg == Short || Arg == Long) {
        if (I + 1 == Args.size()) UsageError("option '" + std::string(Arg) + "' needs a file name");
        Value = Args[++I];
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

TOptions ParseArguments(const std::vector<std::string>& Args) {
    TOptions Options;
    std::vector<std::string> Inputs;
    bool OptionsEnded = false;
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string_view Arg = Args[I];
        if (OptionsEnded || Arg == "-" || !Arg.starts_with('-')) {
            Inputs.emplace_back(Arg);
        } else if (Arg == "--") {
            OptionsEnded = true;
        } else if (Arg == "--help") {
            std::fputs(UsageHead, stdout);
            std::fputs(OutputsHelp, stdout);
            std::fputs(UsageTail, stdout);
            EndPrinting();
        } else if (Arg == "--no-sync") {
            Options.Durable = false;
        } else if (Arg == "--version") {
            std::printf("%s %s\n", Program, XMLSAX_VERSION);
            EndPrinting();
        } else if (auto Output = OptionValue(Arg, "-o", "--output", Args, I)) {
            Options.Output = *Output;
        } else if (auto Log = OptionValue(Arg, "-l", "--log", Args, I)) {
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

// The most threads XML2HTML_THREADS allows; 0 where it sets no limit.
unsigned ThreadLimit() {
    const char* Given = std::getenv("XML2HTML_THREADS");
    if (!Given || *Given == '\0') return 0;
    char* Rest = nullptr;
    const unsigned long Most = std::strtoul(Given, &Rest, 10);
    if (*Rest != '\0' || Most > std::numeric_limits<unsigned>::max()) return 0;
    return static_cast<unsigned>(Most);
}

void Convert(TFileSource& Source, TTextSink& Html, TTextSink& Log) {
    if (std::optional<TChunkPlan> Plan =
            PlanChunks(Source.Handle(), TTextsGo::ToFiles, ThreadLimit())) {
        ConvertChunked(Plan->Input, Html, Log, Plan->How);
        return;
    }
    SAX Engine;
    Engine.StreamTo(&Html, &Log);
    Engine.ParseFrom(Source);
}

// The conversion, from opening its files to giving them their texts.
int Run(const TOptions& Options) {
    TOutputs Outputs(Options.Output, Options.LogFile, Options.Durable);
    std::unique_ptr<TFileSource> Source = OpenInput(Options.Input);
    Outputs.CheckInput(*Source);
    Outputs.Start();
    Named(Options.Input == "-" ? "standard input" : Options.Input,
          [&] { Convert(*Source, Outputs.HtmlSink(), Outputs.LogSink()); });
    // Closed before the outputs get their texts: the input may be one of them.
    Source.reset();
    Outputs.Finish();
    Outputs.Commit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    GuardStandardDescriptors();
    // Before anything is allocated: where memory runs out, even a throw can fail.
    InstallCleanup();
    const std::optional<std::vector<std::string>> Arguments = ProgramArguments(argc, argv);
    if (!Arguments) UsageError("an argument is not valid Unicode text");
    const TOptions Options = ParseArguments(*Arguments);
    try {
        return Run(Options);
    } catch (const TUsageFailure& Failure) {
        UsageError(Failure.Problem);
    } catch (const TFileFailure& Failure) {
        PrintError(std::string(Program) + ": " + QuotedName(Failure.Name) + ": " + Failure.Message +
                   "\n");
    } catch (const std::bad_alloc&) {
        PrintError("xml2html: Out of memory\n"); // nothing to allocate
    }
    return 1;
}
