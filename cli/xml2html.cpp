// xml2html: the converter for scripts and batch work.
//
//   xml2html [-o FILE | --output FILE] [-l FILE | --log FILE] INPUT
//
// Exit status: 0 done, 1 a file could not be read or written (or memory ran out), 2 bad usage.
#include "saxunit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* Program = "xml2html";

constexpr const char* Usage =
    R"(Usage: xml2html [-o FILE | --output FILE] [-l FILE | --log FILE] INPUT
Converts the XML list of teachers INPUT into an HTML page with a table.

  -o, --output FILE  write the HTML page to FILE ("-" or none: standard output)
  -l, --log FILE     write the trace log of the scan to FILE
      --help         show this help and exit
      --version      show the version and exit

A regular output file is replaced only when the whole conversion has succeeded.
Exit status: 0 done, 1 a file could not be read or written, 2 bad usage.
)";

struct TOptions {
    std::string Input;
    std::string Output = "-";
    std::optional<std::string> LogFile;
};

// Thrown for a failure that names a file: "xml2html: NAME: MESSAGE".
struct TFileFailure {
    std::string Name;
    std::string Message;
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

// One output. A regular file (or a new one) is written to a temporary file beside it and put in
// its place by Commit, so a failed run leaves what was there untouched; anything else (standard
// output, a terminal, a pipe, a device) is written directly.
class TDestination : public TTextSink {
public:
    explicit TDestination(std::string FName) : Name(std::move(FName)) {
        Guard([this] { Open(); });
    }
    ~TDestination() override {
        File.reset();
        if (!Temporary.empty()) ::unlink(Temporary.c_str());
    }
    TDestination(const TDestination&) = delete;
    TDestination& operator=(const TDestination&) = delete;

    void Write(std::string_view Bytes) override {
        Guard([&] { File->Write(Bytes); });
    }
    // True when what is written goes to the temporary file, not yet to the output itself.
    bool Stages() const noexcept { return !Temporary.empty(); }
    void Close() {
        Guard([&] { File->Close(); });
    }

    void Commit() {
        if (Temporary.empty()) return;
        std::error_code Error;
        fs::rename(Temporary, Final, Error);
        if (Error) Guard([&] { RaiseOSError(Error.value()); });
        Temporary.clear();
    }

private:
    void Open() {
        if (Name == "-") {
            Name = "standard output";
            File = std::make_unique<TOutputFile>(stdout, false);
            return;
        }
        std::error_code Ignored;
        const fs::file_status Status = fs::status(Name, Ignored);
        if (fs::exists(Status) && !fs::is_regular_file(Status)) {
            File = std::make_unique<TOutputFile>(Name);
            return;
        }
        // Through a link, the file it points to is replaced, not the link.
        Final = fs::is_symlink(fs::symlink_status(Name, Ignored)) ? fs::canonical(Name, Ignored)
                                                                  : fs::path(Name);
        if (Final.empty()) Final = Name;
        std::string Pattern = (Final.parent_path() / ("." + Final.filename().string())).string();
        Pattern += ".XXXXXX";
        const int Descriptor = ::mkstemp(Pattern.data());
        if (Descriptor < 0) {
            if (errno == ENOENT) // the folder it should go in is missing
                RaiseInOutError(3);
            RaiseOSError(errno);
        }
        Temporary = Pattern;
        ::fchmod(Descriptor, fs::exists(Status) ? static_cast<mode_t>(Status.permissions())
                                                : 0666 & ~CurrentUmask());
        std::FILE* Stream = ::fdopen(Descriptor, "wb");
        if (!Stream) {
            ::close(Descriptor);
            RaiseOSError(errno);
        }
        File = std::make_unique<TOutputFile>(Stream, true);
    }

    static mode_t CurrentUmask() {
        const mode_t Mask = ::umask(0);
        ::umask(Mask);
        return Mask;
    }

    template <class Action>
    void Guard(Action Act) {
        try {
            Act();
        } catch (const std::runtime_error& Error) {
            throw TFileFailure{Name, Error.what()};
        }
    }

    std::string Name;
    fs::path Final;
    std::string Temporary;
    std::unique_ptr<TOutputFile> File;
};

// Takes the log when none was asked for.
struct TDiscard : TTextSink {
    void Write(std::string_view) override {}
};

// A text bound for a temporary file is handed to it as it is built, so that a large conversion
// needs little memory; one bound for standard output or a device is kept whole and written only
// once the conversion has succeeded.
int Run(const TOptions& Options) {
    std::optional<TFileSource> Source;
    try {
        Source.emplace(Options.Input);
    } catch (const std::runtime_error& Error) {
        throw TFileFailure{Options.Input, Error.what()};
    }
    TDestination Html(Options.Output);
    std::optional<TDestination> Log;
    TDiscard NoLog;
    TTextSink* LogSink = &NoLog;
    if (Options.LogFile) {
        Log.emplace(*Options.LogFile);
        LogSink = Log->Stages() ? &*Log : nullptr;
    }
    SAX Engine;
    Engine.StreamTo(Html.Stages() ? &Html : nullptr, LogSink);
    try {
        Engine.ParseFrom(*Source);
    } catch (const std::runtime_error& Error) {
        throw TFileFailure{Options.Input, Error.what()};
    } catch (const std::bad_alloc&) {
        throw TFileFailure{Options.Input, "Out of memory"};
    }
    // What was kept whole: nothing for a staged output.
    Html.Write(Engine.StringView());
    if (Log) Log->Write(Engine.LogView());
    Html.Close();
    if (Log) Log->Close();
    Html.Commit();
    if (Log) Log->Commit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const TOptions Options = ParseArguments(argc, argv);
    try {
        return Run(Options);
    } catch (const TFileFailure& Failure) {
        std::fprintf(stderr, "%s: %s: %s\n", Program, Failure.Name.c_str(),
                     Failure.Message.c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: Out of memory\n", Program);
    }
    return 1;
}
