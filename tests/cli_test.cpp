// xml2html: what it writes where, its exit codes and messages, and that a failed run leaves
// existing outputs as they were.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What one run left: the exit code, or -1 where the shell did not end by itself, and all that went
// to each of the two streams.
struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

// Single quotes keep everything literal but a single quote itself, so each one closes the quoting,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& Arg) {
    std::string Quoted = "'";
    for (char Ch : Arg)
        Quoted += Ch == '\'' ? std::string("'\\''") : std::string(1, Ch);
    return Quoted + "'";
}

class Cli : public testing::Test {
protected:
    // Runs xml2html with Args; Redirect is added to the shell command as it stands.
    TRun Run(const std::vector<std::string>& Args, const std::string& Redirect = "") {
        std::string Command = Quote(XML2HTML);
        for (const std::string& Arg : Args)
            Command.append(" ").append(Quote(Arg));
        // The streams are caught in files inside the test's own folder, so they have to be gone
        // again before a test calls Entries.
        const std::string Out = Path("stdout"), Err = Path("stderr");
        Command.append(" >").append(Quote(Out)).append(" 2>").append(Quote(Err));
        // The shell applies redirections from left to right, so a Redirect of ">/dev/full" wins
        // over the one to the file. That file has been created by then and reads back as empty.
        Command.append(" ").append(Redirect);
        const int Status = std::system(Command.c_str());
        TRun Result{WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, ReadFile(Out), ReadFile(Err)};
        fs::remove(Out);
        fs::remove(Err);
        return Result;
    }

    std::string Path(const std::string& Name) const { return (Folder / Name).string(); }
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the program starts. Binary mode stores them unchanged.
    void Write(const std::string& Name, std::string_view Bytes) const {
        std::ofstream(Path(Name), std::ios::binary) << Bytes;
    }
    // Hidden names are listed too, so a temporary file left behind by a run makes a comparison
    // fail. A folder is iterated in no set order, hence the sort.
    std::vector<std::string> Entries() const {
        std::vector<std::string> Names;
        for (const auto& Entry : fs::directory_iterator(Folder))
            Names.push_back(Entry.path().filename().string());
        std::sort(Names.begin(), Names.end());
        return Names;
    }

    // Members are initialised in the order they are declared: Folder copies its path from Temp and
    // has to stay below it.
    TTempFolder Temp;
    const fs::path Folder = Temp.Path;
    const std::string Example = DataFile("example.xml");
    const std::string ExampleHtml = ReadFile(DataFile("example.html"));
    const std::string ExampleLog = ReadFile(DataFile("example.log"));
};

// A lone "-" as the output has to act just like no -o at all.
TEST_F(Cli, WritesPageToStandardOutput) {
    for (const auto& Args :
         {std::vector<std::string>{Example}, std::vector<std::string>{"-o", "-", Example}}) {
        const TRun Result = Run(Args);
        EXPECT_EQ(Result.Status, 0);
        EXPECT_EQ(Result.Out, ExampleHtml);
        EXPECT_EQ(Result.Err, "");
    }
}

TEST_F(Cli, WritesPageAndLogToFiles) {
    // The same two outputs spelled four ways: short and long options with separate values, long
    // ones with "=", and short ones with the value attached, after the input.
    const std::vector<std::vector<std::string>> Forms = {
        {"-o", Path("page.html"), "-l", Path("trace.log"), Example},
        {"--output", Path("page.html"), "--log", Path("trace.log"), Example},
        {"--output=" + Path("page.html"), "--log=" + Path("trace.log"), Example},
        {Example, "-o" + Path("page.html"), "-l" + Path("trace.log")},
    };
    for (const auto& Args : Forms) {
        const TRun Result = Run(Args);
        EXPECT_EQ(Result.Status, 0) << Args[0];
        EXPECT_EQ(Result.Out, "");
        EXPECT_EQ(ReadFile(Path("page.html")), ExampleHtml);
        EXPECT_EQ(ReadFile(Path("trace.log")), ExampleLog);
        EXPECT_EQ(Entries(), (std::vector<std::string>{"page.html", "trace.log"}));
        // Without the removal, the next form could pass on the files this one wrote.
        fs::remove(Path("page.html"));
        fs::remove(Path("trace.log"));
    }
}

TEST_F(Cli, ReadsFromStandardInput) {
    // The "<" stays outside the quotes so that the shell acts on it; only the file's name is
    // quoted.
    const TRun Result = Run({"/dev/stdin"}, std::string("<").append(Quote(Example)));
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Out, ExampleHtml);
}

TEST_F(Cli, HelpAndVersion) {
    const TRun Help = Run({"--help"});
    EXPECT_EQ(Help.Status, 0);
    EXPECT_TRUE(Help.Out.starts_with("Usage: xml2html [-o FILE | --output FILE]")) << Help.Out;
    const TRun Version = Run({"--version"});
    EXPECT_EQ(Version.Status, 0);
    EXPECT_EQ(Version.Out, "xml2html " XMLSAX_VERSION "\n");
}

// Cli is already a testing::Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class CliUsage : public Cli, public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(CliUsage, PrintsOneLineHintAndExits2) {
    const TRun Result = Run(GetParam());
    EXPECT_EQ(Result.Status, 2);
    EXPECT_EQ(Result.Out, "");
    EXPECT_TRUE(Result.Err.starts_with("xml2html: ")) << Result.Err;
    EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'), 1) << Result.Err;
}

// In order: no input, two inputs, an unknown option, an option whose value is missing, and one
// whose value is empty.
INSTANTIATE_TEST_SUITE_P(Errors, CliUsage,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"a.xml", "b.xml"},
                                         std::vector<std::string>{"--frobnicate", "a.xml"},
                                         std::vector<std::string>{"a.xml", "-o"},
                                         std::vector<std::string>{"--log=", "a.xml"}));

TEST_F(Cli, MissingInputLeavesOutputUntouched) {
    Write("page.html", "keep");
    const std::string Missing = Path("missing.xml");
    const TRun Result = Run({"-o", Path("page.html"), Missing});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "xml2html: " + Missing + ": File not found\n");
    EXPECT_EQ(ReadFile(Path("page.html")), "keep");
    // Neither a stdout file from Run nor a partial output may remain beside the old page.
    EXPECT_EQ(Entries(), std::vector<std::string>{"page.html"});
}

TEST_F(Cli, FolderAsInput) {
    const TRun Result = Run({Folder.string()});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "xml2html: " + Folder.string() + ": Access denied\n");
}

TEST_F(Cli, OutputInMissingFolder) {
    const std::string Target = Path("no/such/page.html");
    const TRun Result = Run({"-o", Target, Example});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "xml2html: " + Target + ": Invalid filename\n");
}

// /dev/full can be opened, but each write to it fails with ENOSPC, so the error comes from writing
// and not from opening.
TEST_F(Cli, FullDiskReported) {
    const TRun Direct = Run({"-o", "/dev/full", Example});
    EXPECT_EQ(Direct.Status, 1);
    EXPECT_EQ(Direct.Err, "xml2html: /dev/full: Disk Full\n");
    const TRun Piped = Run({Example}, ">/dev/full");
    EXPECT_EQ(Piped.Status, 1);
    EXPECT_EQ(Piped.Err, "xml2html: standard output: Disk Full\n");
}

// The page itself could be written here; it must still not replace the old one when the log fails.
TEST_F(Cli, FailedLogKeepsExistingPage) {
    Write("page.html", "keep");
    const TRun Result = Run({"-o", Path("page.html"), "-l", "/dev/full", Example});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "xml2html: /dev/full: Disk Full\n");
    EXPECT_EQ(ReadFile(Path("page.html")), "keep");
    EXPECT_EQ(Entries(), std::vector<std::string>{"page.html"});
}

TEST_F(Cli, ReplacedFileKeepsItsModeAndLinks) {
    Write("real.html", "old");
    fs::permissions(Path("real.html"), fs::perms(0640));
    // The link's target is relative, so it resolves in the link's own folder.
    fs::create_symlink("real.html", Path("link.html"));
    const TRun Result = Run({"-o", Path("link.html"), Example});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_TRUE(fs::is_symlink(Path("link.html")));
    EXPECT_EQ(ReadFile(Path("real.html")), ExampleHtml);
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a replacement
    // that loses the mode shows.
    EXPECT_EQ(fs::status(Path("real.html")).permissions(), fs::perms(0640));
}

} // namespace

namespace {

// Runs Script with sh; returns its standard output (standard error is appended after "--").
std::string Shell(const std::string& Script) {
    // The redirection stands outside the quoted script and so covers all of it: errors arrive in
    // the same pipe as the output, in the order written. If popen fails, the result is empty.
    const std::string Command = "sh -c " + Quote(Script) + " 2>&1";
    std::string Output;
    if (std::FILE* Pipe = ::popen(Command.c_str(), "r")) {
        char Block[4096];
        for (std::size_t Got; (Got = std::fread(Block, 1, sizeof Block, Pipe)) > 0;)
            Output.append(Block, Got);
        ::pclose(Pipe);
    }
    return Output;
}

TEST_F(Cli, FullFileSystemLeavesExistingOutputUntouched) {
    // Root alone may not be enough, as a container can refuse a new mount namespace, so one is
    // tried first; the probe runs only for root.
    if (::geteuid() != 0 || Shell("unshare -m true && echo yes") != "yes\n")
        GTEST_SKIP() << "needs root to mount a small file system in a namespace of its own";
    Write("big.xml", "<name>" + std::string(1 << 20, 'a') + "</name> ");
    // 64 KiB of room: the megabyte of text cannot fit.
    const std::string Script = "d=" + Quote(Path("small")) +
                               "; mkdir -p \"$d\" && mount -t tmpfs -o size=64k xmlsax \"$d\"" +
                               " && printf keep >\"$d/page.html\" && " + Quote(XML2HTML) +
                               " -o \"$d/page.html\" " + Quote(Path("big.xml")) +
                               "; echo \"status $?\"; ls -A \"$d\"; cat \"$d/page.html\"";
    // The mount lives only in the namespace unshare makes and goes away with it. Expected are the
    // message, the exit code, a listing with no leftover file, and the old text, without a line
    // feed as printf wrote none.
    EXPECT_EQ(Shell("unshare -m sh -c " + Quote(Script)),
              "xml2html: " + Path("small") + "/page.html: Disk Full\nstatus 1\npage.html\nkeep");
}

#if !defined(__SANITIZE_ADDRESS__)
// A sanitized program reserves more address space than any such limit allows.
TEST_F(Cli, OutOfMemoryIsReportedNotASignal) {
    // The text takes 50 << 20 = 52,428,800 bytes, while ulimit -v counts in KiB: 40000 of them are
    // 40,960,000 bytes, too few to hold it whole.
    Write("big.xml", "<name>" + std::string(50 << 20, 'a') + "</name> ");
    const std::string Script = "ulimit -v 40000; " + Quote(XML2HTML) + " " +
                               Quote(Path("big.xml")) + " >/dev/null; echo \"status $?\"";
    // A program killed by a signal would show as 128 plus its number, such as 134 for SIGABRT.
    EXPECT_EQ(Shell(Script), "xml2html: Out of memory\nstatus 1\n");
}
#endif

} // namespace
