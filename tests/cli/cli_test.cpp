// xml2html: what it writes where, its exit codes and messages, that it writes every output as a
// shell redirect would, and that a failed or interrupted run leaves a file it spools as it was.
// What only POSIX systems have (a shell, signals, /dev/fd, modes, owners, links, limits) is tested
// there only; cli_windows_test.cpp has what only Windows has.
#include "cli_fixture.h"
#include "support.h"
#ifndef _WIN32
#include "shell.h"
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "windows_process.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

#ifndef _WIN32

bool IsRoot() {
    return ::geteuid() == 0;
}

// Runs as another user than root: "nobody", where the test runs as root.
const std::string AsUser = IsRoot() ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
constexpr uid_t Nobody = 65534;

struct stat StatusOf(const std::string& Path) {
    struct stat Status {};
    EXPECT_EQ(::lstat(Path.c_str(), &Status), 0) << Path;
    return Status;
}

// A teachers list of Count teachers.
std::string ManyTeachers(int Count) {
    std::string Xml = "<?xml version=\"1.0\"?>\n<example>\n";
    for (int I = 0; I < Count; ++I)
        Xml += "  <teacher executive=\"true\">\n    <etrid>" + std::to_string(100000 + I) +
               "</etrid>\n    <name>Name</name>\n    <email>a.b@c</email>\n  </teacher>\n";
    return Xml + "</example>\n";
}
#endif

class Cli : public TCliFixture {
protected:
#ifdef _WIN32
    // Runs xml2html with Args, standard input from the file Input.
    TRun Run(const std::vector<std::string>& Args, const std::string& Input = "") {
        const TProgramRun Result = RunProgram(XML2HTML, Args, PathOf(Input), Scratch.Path);
        return {Result.Status, Result.Out, Result.Err};
    }
#else
    Cli() {
        fs::permissions(Folder, fs::perms(0755));
    }

    // Whether the other user of AsUser can run the program on the test's copy of the example,
    // in.xml, which this writes.
    bool UserCanRun() const {
        Write("in.xml", ExampleXml);
        return InFolder(AsUser + "$X in.xml >/dev/null && echo yes") == "yes\n";
    }

    // Runs xml2html with Args, standard input from the file Input.
    TRun Run(const std::vector<std::string>& Args, const std::string& Input = "") {
        std::string Command = Quote(XML2HTML);
        for (const std::string& Arg : Args)
            Command.append(" ").append(Quote(Arg));
        const std::string Out = (Scratch.Path / "stdout").string();
        const std::string Err = (Scratch.Path / "stderr").string();
        Command.append(" >").append(Quote(Out)).append(" 2>").append(Quote(Err));
        if (!Input.empty()) Command.append(" <").append(Quote(Input));
        const int Status = std::system(Command.c_str());
        TRun Result{WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, ReadFile(Out), ReadFile(Err)};
        fs::remove(Out);
        fs::remove(Err);
        return Result;
    }
    // Runs Script with sh in the test's folder, with $X naming xml2html.
    std::string InFolder(const std::string& Script) const {
        return Shell("cd " + Quote(Folder.string()) + " && X=" + Quote(XML2HTML) + " && " +
                     (Script.empty() ? ":" : Script));
    }
#endif
};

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
        EXPECT_EQ(Read("page.html"), ExampleHtml);
        EXPECT_EQ(Read("trace.log"), ExampleLog);
        EXPECT_EQ(Entries(), (std::vector<std::string>{"page.html", "trace.log"}));
        fs::remove(Path("page.html"));
        fs::remove(Path("trace.log"));
    }
}

TEST_F(Cli, ReadsFromStandardInput) {
    Write("-", "<name>a file named dash</name>x");
#ifdef _WIN32
    const TRun Result = Run({"-"}, Example);
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Out, ExampleHtml);
    // A file named "-" is read by another name for it.
    EXPECT_EQ(Run({Path("-")}, Example).Out, Convert("<name>a file named dash</name>x").Html);
#else
    for (const char* Name : {"-", "/dev/stdin"}) {
        const TRun Result = Run({Name}, Example);
        EXPECT_EQ(Result.Status, 0) << Name;
        EXPECT_EQ(Result.Out, ExampleHtml) << Name;
    }
    // A file named "-" is read by another name for it.
    EXPECT_EQ(InFolder("$X ./- <" + Quote(Example)),
              Convert("<name>a file named dash</name>x").Html);
#endif
}

TEST_F(Cli, HelpAndVersion) {
    const TRun Help = Run({"--help"});
    EXPECT_EQ(Help.Status, 0);
    EXPECT_TRUE(Help.Out.starts_with("Usage: xml2html [-o FILE | --output FILE]")) << Help.Out;
    // What "-" means and when an output is written.
    EXPECT_NE(Help.Out.find("\"-\" as INPUT is standard input"), std::string::npos) << Help.Out;
    EXPECT_NE(Help.Out.find("filled only once the\nwhole run has succeeded"), std::string::npos)
        << Help.Out;
    const TRun Version = Run({"--version"});
    EXPECT_EQ(Version.Status, 0);
    EXPECT_EQ(Version.Out, "xml2html " XMLSAX_VERSION "\n");
}

class CliUsage : public Cli, public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(CliUsage, PrintsOneLineHintAndExits2) {
    const TRun Result = Run(GetParam());
    EXPECT_EQ(Result.Status, 2);
    EXPECT_EQ(Result.Out, "");
    EXPECT_TRUE(Result.Err.starts_with("xml2html: ")) << Result.Err;
    EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'), 1) << Result.Err;
}

INSTANTIATE_TEST_SUITE_P(Errors, CliUsage,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"a.xml", "b.xml"},
                                         std::vector<std::string>{"--frobnicate", "a.xml"},
                                         std::vector<std::string>{"a.xml", "-o"},
                                         std::vector<std::string>{"--log=", "a.xml"}));

#ifndef _WIN32
// ---- Cases run by sh in a folder that holds in.xml (the worked example) and what Setup made.
// Expected texts stand for the example's page, log and input by {H}, {L} and {I}.

struct TFileCase {
    const char* Title;
    const char* Setup;
    const char* Script;
    const char* Output;                                        // standard output and error
    std::vector<std::pair<const char*, const char*>> Contents; // every entry of the folder
};

void PrintTo(const TFileCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class CliFiles : public Cli, public testing::WithParamInterface<TFileCase> {
protected:
    std::string Expand(std::string Text) const {
        for (const auto& [Token, Bytes] : {std::pair<std::string, std::string>{"{H}", ExampleHtml},
                                           {"{L}", ExampleLog},
                                           {"{I}", ExampleXml}}) {
            for (std::size_t At; (At = Text.find(Token)) != std::string::npos;)
                Text.replace(At, Token.size(), Bytes);
        }
        return Text;
    }
};

TEST_P(CliFiles, AsAShellRedirectWould) {
    const TFileCase& Case = GetParam();
    Write("in.xml", ExampleXml);
    ASSERT_EQ(InFolder(Case.Setup), "");
    EXPECT_EQ(InFolder(Case.Script), Expand(Case.Output));
    std::vector<std::string> Names;
    for (const auto& [Name, Bytes] : Case.Contents) {
        Names.emplace_back(Name);
        if (Bytes) {
            EXPECT_TRUE(Read(Name) == Expand(Bytes)) << Name << " holds " << Read(Name);
        }
    }
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(Entries(), Names);
}

#define USAGE_HINT " (try 'xml2html --help')\nstatus 2\n"

const TFileCase StreamCases[] = {
    // A name that is the program's own standard output or error is written through it.
    {"DevStdoutAppended",
     "printf 'old\\n' >page.html",
     "$X -o /dev/stdout in.xml >>page.html; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"page.html", "old\n{H}"}}},
    {"DevFdAppended",
     "printf 'old\\n' >page.html",
     "$X -o /dev/fd/1 in.xml >>page.html; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"page.html", "old\n{H}"}}},
    {"ProcSelfFdAppended",
     "printf 'old\\n' >page.html",
     "$X -o /proc/self/fd/1 in.xml >>page.html; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"page.html", "old\n{H}"}}},
    {"NameOfTheRedirectedFile",
     "printf 'old\\n' >page.html",
     "$X -o page.html in.xml >>page.html; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"page.html", "old\n{H}"}}},
    {"BetweenOtherWrites",
     "",
     "{ echo head; $X -o /dev/stdout in.xml; echo foot; } >f; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"f", "head\n{H}foot\n"}}},
    {"LogToAppendedStandardError",
     "printf 'old\\n' >err.log",
     "$X -l /dev/stderr in.xml >page.html 2>>err.log; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"err.log", "old\n{L}"}, {"page.html", "{H}"}}},
    // The file standard error appends to, named as the log, is written through that stream.
    {"LogToTheFileOfAppendedStandardError",
     "printf 'old\\n' >err.log",
     "$X -l err.log in.xml >page.html 2>>err.log; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"err.log", "old\n{L}"}, {"page.html", "{H}"}}},
    {"PageToStandardError",
     "",
     "$X -o /dev/stderr in.xml 2>f; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"f", "{H}"}}},
    {"InputFromOtherDescriptor",
     "",
     "$X /dev/fd/3 3<in.xml >f; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"f", "{H}"}}},
    {"OtherDescriptor",
     "printf 'old\\n' >f",
     "$X -o /dev/fd/3 in.xml 3>>f; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"f", "old\n{H}"}}},
    // On one stream, the log follows the page.
    {"LogAfterPageOnStandardOutput",
     "",
     "$X -l - in.xml >f; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"f", "{H}{L}"}}},
    {"LogAfterPageByName",
     "",
     "$X -o - -l /dev/stdout in.xml >f; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"f", "{H}{L}"}}},
    {"LogAfterPageOnOneFile",
     "",
     "$X -l /dev/stderr in.xml >f 2>&1; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"f", "{H}{L}"}}},
};

INSTANTIATE_TEST_SUITE_P(Streams, CliFiles, testing::ValuesIn(StreamCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

const TFileCase ClosedStreamCases[] = {
    // Output meant for a closed stream lands nowhere else, and the run fails.
    {"StandardOutput",
     "",
     "$X -l log.txt in.xml >&-; echo status $?",
     "xml2html: standard output: Invalid file handle\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    {"StandardInputAndOutput",
     "",
     "$X -l log.txt in.xml <&- >&-; echo status $?",
     "xml2html: standard output: Invalid file handle\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    {"StandardOutputByName",
     "",
     "$X -o /dev/stdout -l log.txt in.xml >&-; echo status $?",
     "xml2html: /dev/stdout: Invalid file handle\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    {"StandardErrorForTheLog",
     "printf keep >v.html",
     "$X -o v.html -l /dev/stderr in.xml 2>&-; echo status $?",
     "status 1\n",
     {{"in.xml", "{I}"}, {"v.html", "keep"}}},
    {"StandardInput",
     "",
     "$X - -o page.html <&-; echo status $?",
     "xml2html: standard input: Invalid file handle\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    {"StandardInputByName",
     "",
     "$X /dev/stdin <&-; echo status $?",
     "xml2html: /dev/stdin: Invalid file handle\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    {"StandardOutputOpenForReading",
     "",
     "$X -l log.txt in.xml 1<in.xml; echo status $?",
     "xml2html: standard output: Invalid file handle\nstatus 1\n",
     {{"in.xml", "{I}"}}},
};

INSTANTIATE_TEST_SUITE_P(Closed, CliFiles, testing::ValuesIn(ClosedStreamCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

const TFileCase SameFileCases[] = {
    // Two outputs in one file would leave one of them: refused, with nothing written.
    {"SameName",
     "printf keep >F",
     "$X -o F -l F in.xml; echo status $?",
     "xml2html: '-o' and '-l' name the same file" USAGE_HINT,
     {{"in.xml", "{I}"}, {"F", "keep"}}},
    {"SameFileAnotherWay",
     "printf keep >F",
     "$X -o F -l ./F in.xml; echo status $?",
     "xml2html: '-o' and '-l' name the same file" USAGE_HINT,
     {{"in.xml", "{I}"}, {"F", "keep"}}},
    {"HardLinks",
     "printf keep >F && ln F G",
     "$X -o F -l G in.xml; echo status $?",
     "xml2html: '-o' and '-l' name the same file" USAGE_HINT,
     {{"in.xml", "{I}"}, {"F", "keep"}, {"G", "keep"}}},
    {"LinkToIt",
     "printf keep >F && ln -s F L",
     "$X -o L -l F in.xml; echo status $?",
     "xml2html: '-o' and '-l' name the same file" USAGE_HINT,
     {{"in.xml", "{I}"}, {"F", "keep"}, {"L", 0}}},
    {"NewName",
     "",
     "$X -o N -l ./N in.xml; echo status $?",
     "xml2html: '-o' and '-l' name the same file" USAGE_HINT,
     {{"in.xml", "{I}"}}},
    {"NewNameThroughALink",
     "ln -s N L",
     "$X -o N -l L in.xml; echo status $?",
     "xml2html: '-o' and '-l' name the same file" USAGE_HINT,
     {{"L", 0}, {"in.xml", "{I}"}}},
    // A device such as /dev/null takes any number of writers.
    {"BothToDevNull",
     "",
     "$X -o /dev/null -l /dev/null in.xml; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}}},
    // One last part, in two folders.
    {"NewNamesInTwoFolders",
     "mkdir a b",
     "$X -o a/x -l b/x in.xml; echo status $?; cat a/x b/x",
     "status 0\n{H}{L}",
     {{"a", 0}, {"b", 0}, {"in.xml", "{I}"}}},
    // Written in place from the start, the input would be emptied before it is read.
    {"InputAppendedTo",
     "",
     "$X in.xml >>in.xml; echo status $?",
     "xml2html: 'standard output' is the input file" USAGE_HINT,
     {{"in.xml", "{I}"}}},
    // Spooled, it is read whole before it is written, by any of its names.
    {"InputReplaced", "", "$X -o in.xml in.xml; echo status $?", "status 0\n", {{"in.xml", "{H}"}}},
    {"InputByAnotherName",
     "ln in.xml H",
     "$X -o H in.xml; echo status $?",
     "status 0\n",
     {{"in.xml", "{H}"}, {"H", "{H}"}}},
};

INSTANTIATE_TEST_SUITE_P(SameFile, CliFiles, testing::ValuesIn(SameFileCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

const TFileCase MessageCases[] = {
    // Every number the table does not map is the general error, with its number.
    {"ReadFailsWithEIO",
     "",
     "$X /proc/self/mem >/dev/null; echo status $?",
     "xml2html: /proc/self/mem: Unknown Run-Time error : 005\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    {"MissingInput",
     "",
     "$X none.xml; echo status $?",
     "xml2html: none.xml: File not found\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    // A name with control characters is shown quoted, so that the terminal does not obey them.
    {"MissingInputNamedWithControls",
     "",
     "$X \"$(printf 'no\\033[31m\\nne.xml')\"; echo status $?",
     "xml2html: 'no'$'\\033''[31m'$'\\n''ne.xml': File not found\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    {"InputInMissingFolder",
     "",
     "$X no/in.xml; echo status $?",
     "xml2html: no/in.xml: Invalid filename\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    {"FolderAsInput",
     "",
     "$X .; echo status $?",
     "xml2html: .: Access denied\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    {"OutputInMissingFolder",
     "",
     "$X -o no/page.html in.xml; echo status $?",
     "xml2html: no/page.html: Invalid filename\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    {"OutputIsAFolder",
     "",
     "$X -o . in.xml; echo status $?",
     "xml2html: .: Access denied\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    {"OutputThroughALinkLoop",
     "ln -s a b && ln -s b a",
     "$X -o a in.xml; echo status $?",
     "xml2html: a: Unknown Run-Time error : 040\nstatus 1\n",
     {{"a", 0}, {"b", 0}, {"in.xml", "{I}"}}},
    {"MissingInputLeavesOutputs",
     "printf keep >page.html",
     "$X -o page.html -l log.txt none.xml; echo status $?",
     "xml2html: none.xml: File not found\nstatus 1\n",
     {{"in.xml", "{I}"}, {"page.html", "keep"}}},
    {"FailedLogKeepsThePage",
     "printf keep >page.html",
     "$X -o page.html -l /dev/full in.xml; echo status $?",
     "xml2html: /dev/full: Disk Full\nstatus 1\n",
     {{"in.xml", "{I}"}, {"page.html", "keep"}}},
    {"FullDevice",
     "",
     "$X -o /dev/full in.xml; echo status $?",
     "xml2html: /dev/full: Disk Full\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    {"FullStandardOutput",
     "",
     "$X in.xml >/dev/full; echo status $?",
     "xml2html: standard output: Disk Full\nstatus 1\n",
     {{"in.xml", "{I}"}}},
    {"HelpToAFullDevice",
     "",
     "$X --help >/dev/full; echo status $?; $X --version >/dev/full; echo status $?",
     "xml2html: standard output: Disk Full\nstatus 1\nxml2html: standard output: Disk Full\n"
     "status 1\n",
     {{"in.xml", "{I}"}}},
    // A log that cannot be opened leaves the page as it was.
    {"LogToASocket",
     "printf keep >page.html && python3 -c \"import socket; "
     "socket.socket(socket.AF_UNIX).bind('s')\"",
     "$X -o page.html -l s in.xml; echo status $?",
     "xml2html: s: Unknown Run-Time error : 006\nstatus 1\n",
     {{"in.xml", "{I}"}, {"page.html", "keep"}, {"s", 0}}},
    // On one stream, the log waits for the page in the folder of the stream's file, or in
    // TMPDIR, which a message names.
    {"LogWaitsBesideTheStreamsFile",
     "",
     "TMPDIR=/nonexistent $X -l - in.xml >f; echo status $?",
     "status 0\n",
     {{"f", "{H}{L}"}, {"in.xml", "{I}"}}},
    {"LogWaitsInAMissingTmpdir",
     "",
     "{ TMPDIR=/nonexistent $X -l - in.xml; echo status $? >&2; } | wc -c",
     "xml2html: TMPDIR=/nonexistent: Invalid filename\nstatus 1\n0\n",
     {{"in.xml", "{I}"}}},
};

INSTANTIATE_TEST_SUITE_P(Messages, CliFiles, testing::ValuesIn(MessageCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

const TFileCase PlacementCases[] = {
    // A regular file is replaced, and keeps its mode; a new one gets the mode a redirect gives.
    {"ModeKept",
     "printf old >page.html && chmod 640 page.html",
     "$X -o page.html in.xml && stat -c %a page.html",
     "640\n",
     {{"in.xml", "{I}"}, {"page.html", "{H}"}}},
    {"NewFileMode",
     "",
     "umask 027 && $X -o page.html in.xml && stat -c %a page.html",
     "640\n",
     {{"in.xml", "{I}"}, {"page.html", "{H}"}}},
    // A link is followed to its target, which is made when it is missing.
    {"LinkKept",
     "printf old >real.html && ln -s real.html link.html",
     "$X -o link.html in.xml && test -L link.html && echo link",
     "link\n",
     {{"in.xml", "{I}"}, {"link.html", "{H}"}, {"real.html", "{H}"}}},
    {"DanglingLinkMakesItsTarget",
     "mkdir sub && ln -s sub/made.html link.html",
     "$X -o link.html in.xml && test -L link.html && cat sub/made.html",
     "{H}",
     {{"in.xml", "{I}"}, {"link.html", "{H}"}, {"sub", 0}}},
    // Before anything is read: the folder a dangling link leads into is missing.
    {"DanglingLinkIntoAMissingFolder",
     "ln -s no/made.html link.html",
     "$X -o link.html none.xml; echo status $?",
     "xml2html: link.html: Invalid filename\nstatus 1\n",
     {{"in.xml", "{I}"}, {"link.html", 0}}},
    // Without waiting for the disk, the files are the same.
    {"NoSync",
     "printf old >page.html",
     "$X --no-sync -o page.html -l new.log in.xml; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"new.log", "{L}"}, {"page.html", "{H}"}}},
    // Nothing of the old text is left after the new one.
    {"ShorterTextOverALongerOne",
     "head -c 5000 /dev/zero | tr '\\0' x >page.html",
     "$X -o page.html in.xml; echo status $?",
     "status 0\n",
     {{"in.xml", "{I}"}, {"page.html", "{H}"}}},
    // A file keeps its inode: other names see the new text.
    {"HardLinkedOutput",
     "printf old >a.html && ln a.html b.html",
     "i=$(stat -c %i a.html) && $X -o a.html in.xml && test $(stat -c %i%h a.html) = ${i}2 "
     "&& echo same",
     "same\n",
     {{"a.html", "{H}"}, {"b.html", "{H}"}, {"in.xml", "{I}"}}},
    // Spooled, a failure leaves the file as it was, by all its names.
    {"FailureKeepsAHardLinkedFile",
     "printf old >a.html && ln a.html b.html",
     "$X -o a.html /proc/self/mem; echo status $?",
     "xml2html: /proc/self/mem: Unknown Run-Time error : 005\nstatus 1\n",
     {{"a.html", "old"}, {"b.html", "old"}, {"in.xml", "{I}"}}},
    // Whoever else holds the file open goes on writing to it.
    {"AnotherHolderKeepsTheFile",
     "printf old >h.log",
     "exec 3>>h.log; $X -o /dev/null -l h.log in.xml; echo more >&3; echo status $?",
     "status 0\n",
     {{"h.log", "{L}more\n"}, {"in.xml", "{I}"}}},
    // A FIFO opens as for a redirect, once it has a reader; the page waits untouched meanwhile.
    {"LogToAFifoWaitsForItsReader",
     "printf keep >page.html && mkfifo fifo",
     "{ { $X -o page.html -l fifo in.xml; echo status $? >st; } & }; sleep 0.3; cat page.html; "
     "echo; cat fifo >got; wait; cat st",
     "keep\nstatus 0\n",
     {{"fifo", 0}, {"got", "{L}"}, {"in.xml", "{I}"}, {"page.html", "{H}"}, {"st", 0}}},
};

INSTANTIATE_TEST_SUITE_P(Placement, CliFiles, testing::ValuesIn(PlacementCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });
#endif

// Output names of every length the file system allows, and one more.
class CliNameLength : public Cli, public testing::WithParamInterface<std::size_t> {};

TEST_P(CliNameLength, WritesAnyName) {
    const std::string Name(GetParam(), 'n');
    const TRun Result = Run({"-o", Path(Name), "-l", Path(std::string(GetParam(), 'l')), Example});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Read(Name), ExampleHtml);
    EXPECT_EQ(Entries().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, CliNameLength,
                         testing::Values(1, 200, 247, 248, 249, 250, 251, 252, 253, 254, 255));

#ifndef _WIN32
// From here on POSIX only: sockets, modes, owners, links, signals, FIFOs and limits; and for a
// part longer than the system allows, Windows and Wine give numbers of their own.
TEST_F(Cli, NameLongerThanTheSystemAllows) {
    const std::string Name(256, 'n');
    const TRun Result = Run({"-o", Path(Name), Example});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "xml2html: " + Path(Name) + ": Invalid filename\n");
    EXPECT_TRUE(Entries().empty());
}

// A listening Unix socket at Path.
void MakeSocket(const std::string& Path) {
    const int Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    Path.copy(Address.sun_path, sizeof Address.sun_path - 1);
    ASSERT_EQ(::bind(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0);
    ::close(Socket);
}

TEST_F(Cli, SocketsAreNoInvalidHandles) {
    MakeSocket(Path("socket"));
    const TRun Input = Run({Path("socket")});
    EXPECT_EQ(Input.Status, 1);
    EXPECT_EQ(Input.Err, "xml2html: " + Path("socket") + ": Unknown Run-Time error : 006\n");
    const TRun Output = Run({"-o", Path("socket"), Example});
    EXPECT_EQ(Output.Status, 1);
    EXPECT_EQ(Output.Err, "xml2html: " + Path("socket") + ": Unknown Run-Time error : 006\n");
}

// ---- What a file was stays what it is: mode, owner, links, attributes, folder.

TEST_F(Cli, FileTheUserCannotWriteIsRefused) {
    if (!UserCanRun()) GTEST_SKIP() << "the other user cannot run the program here";
    Write("page.html", "keep");
    fs::permissions(Path("page.html"), fs::perms(0444));
    if (IsRoot()) {
        ASSERT_EQ(::chown(Path("page.html").c_str(), Nobody, Nobody), 0);
    }
    fs::permissions(Folder, fs::perms(0777));
    EXPECT_EQ(InFolder(AsUser + "$X -o page.html in.xml; echo status $?"),
              "xml2html: page.html: Access denied\nstatus 1\n");
    EXPECT_EQ(Read("page.html"), "keep");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"in.xml", "page.html"}));
}

TEST_F(Cli, RootWritesAReadOnlyFileAsARedirectWould) {
    if (!IsRoot()) GTEST_SKIP() << "needs root";
    Write("page.html", "keep");
    fs::permissions(Path("page.html"), fs::perms(0444));
    EXPECT_EQ(Run({"-o", Path("page.html"), Example}).Status, 0);
    EXPECT_EQ(Read("page.html"), ExampleHtml);
    EXPECT_EQ(StatusOf(Path("page.html")).st_mode & 07777, 0444u);
}

TEST_F(Cli, RootKeepsTheOwnerOfAUsersFile) {
    if (!IsRoot()) GTEST_SKIP() << "needs root";
    // A group that differs from the owner's number, so that neither can stand for the other.
    constexpr gid_t Group = 4242;
    Write("page.html", "old");
    ASSERT_EQ(::chown(Path("page.html").c_str(), Nobody, Group), 0);
    fs::permissions(Path("page.html"), fs::perms(0640));
    EXPECT_EQ(Run({"-o", Path("page.html"), Example}).Status, 0);
    EXPECT_EQ(Read("page.html"), ExampleHtml);
    const struct stat Status = StatusOf(Path("page.html"));
    EXPECT_EQ(Status.st_uid, Nobody);
    EXPECT_EQ(Status.st_gid, Group);
    EXPECT_EQ(Status.st_mode & 07777, 0640u);
}

TEST_F(Cli, WritableFileInAFolderThatIsNot) {
    if (!UserCanRun()) GTEST_SKIP() << "the other user cannot run the program here";
    fs::create_directory(Path("sub"));
    Write("sub/page.html", "old");
    if (IsRoot()) {
        ASSERT_EQ(::chown(Path("sub/page.html").c_str(), Nobody, Nobody), 0);
    }
    fs::permissions(Path("sub"), fs::perms(0555));
    const ino_t Inode = StatusOf(Path("sub/page.html")).st_ino;
    EXPECT_EQ(InFolder(AsUser + "$X -o sub/page.html in.xml; echo status $?"), "status 0\n");
    EXPECT_EQ(Read("sub/page.html"), ExampleHtml);
    EXPECT_EQ(StatusOf(Path("sub/page.html")).st_ino, Inode);
    fs::permissions(Path("sub"), fs::perms(0755));
}

// There the input cannot be spooled: written in place from the start, it would be emptied before
// it is read.
TEST_F(Cli, InputInAFolderThatCannotBeWritten) {
    if (!UserCanRun()) GTEST_SKIP() << "the other user cannot run the program here";
    fs::create_directory(Path("sub"));
    Write("sub/in.xml", ExampleXml);
    fs::permissions(Path("sub/in.xml"), fs::perms(0666));
    fs::permissions(Path("sub"), fs::perms(0555));
    EXPECT_EQ(InFolder(AsUser + "$X -o sub/in.xml sub/in.xml; echo status $?"),
              "xml2html: 'sub/in.xml' is the input file (try 'xml2html --help')\nstatus 2\n");
    EXPECT_EQ(Read("sub/in.xml"), ExampleXml);
    fs::permissions(Path("sub"), fs::perms(0755));
}

TEST_F(Cli, AnotherUsersLogInAStickyFolder) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to act as two users";
    if (!UserCanRun()) GTEST_SKIP() << "the other user cannot run the program here";
    // Where the system protects such files, a redirect may not open them either.
    if (ReadFile("/proc/sys/fs/protected_regular") != "0\n")
        GTEST_SKIP() << "fs.protected_regular forbids creating over another user's file here";
    fs::permissions(Folder, fs::perms(01777));
    Write("log.txt", "old");
    fs::permissions(Path("log.txt"), fs::perms(0666));
    EXPECT_EQ(InFolder(AsUser + "$X -o page.html -l log.txt in.xml; echo status $?"), "status 0\n");
    EXPECT_EQ(Read("page.html"), ExampleHtml);
    EXPECT_EQ(Read("log.txt"), ExampleLog);
    EXPECT_EQ(StatusOf(Path("log.txt")).st_uid, 0u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"in.xml", "log.txt", "page.html"}));
}

TEST_F(Cli, ImmutableLogIsRefusedBeforeAnythingChanges) {
    Write("page.html", "keep");
    Write("log.txt", "old");
    if (!IsRoot() || Shell("chattr +i " + Quote(Path("log.txt"))) != "")
        GTEST_SKIP() << "needs root and a file system with immutable files";
    const TRun Result = Run({"-o", Path("page.html"), "-l", Path("log.txt"), Example});
    Shell("chattr -i " + Quote(Path("log.txt")));
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "xml2html: " + Path("log.txt") + ": Access denied\n");
    EXPECT_EQ(Read("page.html"), "keep");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"log.txt", "page.html"}));
}

TEST_F(Cli, ExtendedAttributesKeepTheirFile) {
    Write("page.html", "old");
    if (::setxattr(Path("page.html").c_str(), "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "no user attributes on this file system";
    const ino_t Inode = StatusOf(Path("page.html")).st_ino;
    EXPECT_EQ(Run({"-o", Path("page.html"), Example}).Status, 0);
    EXPECT_EQ(Read("page.html"), ExampleHtml);
    EXPECT_EQ(StatusOf(Path("page.html")).st_ino, Inode);
    char Note[8] = {};
    EXPECT_EQ(::getxattr(Path("page.html").c_str(), "user.note", Note, sizeof Note), 4);
}

// ---- Runs held mid-way: xml2html reads a FIFO that the test feeds, and the test acts while
// it waits for more.

class THeldRun {
public:
    // Starts xml2html with Args, standard output to Out (or /dev/null), and waits until it
    // has opened its outputs, which it does before its input, the FIFO Fifo.
    THeldRun(const std::vector<std::string>& Args, const fs::path& Fifo, int Out = -1) {
        ::mkfifo(Fifo.c_str(), 0600);
        Child = Spawn(XML2HTML, Args, Out, ErrorFile.string());
        EXPECT_NE(Child, -1);
        // The FIFO opens for writing once the program has opened it for reading; should the
        // program end first, the test does not wait for ever.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((Feed = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
               std::chrono::steady_clock::now() < Deadline &&
               ::waitpid(Child, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(Feed, 0) << Errors();
        if (Feed >= 0) ::fcntl(Feed, F_SETFL, ::fcntl(Feed, F_GETFL) & ~O_NONBLOCK);
    }
    ~THeldRun() {
        if (Feed >= 0) ::close(Feed);
        if (Child > 0) ::waitpid(Child, nullptr, 0);
    }
    THeldRun(const THeldRun&) = delete;
    THeldRun& operator=(const THeldRun&) = delete;

    void Send(std::string_view Bytes) {
        while (!Bytes.empty()) {
            const ssize_t Put = ::write(Feed, Bytes.data(), Bytes.size());
            ASSERT_GT(Put, 0);
            Bytes.remove_prefix(static_cast<std::size_t>(Put));
        }
    }
    void Signal(int Number) { ::kill(Child, Number); }
    // Ends the input and waits: the raw wait status.
    int Finish() {
        if (Feed >= 0) ::close(Feed);
        Feed = -1;
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        Child = -1;
        return Status;
    }
    std::string Errors() const { return ReadFile(ErrorFile.string()); }

private:
    TTempFolder Own;
    const fs::path ErrorFile = Own.Path / "stderr";
    pid_t Child = -1;
    int Feed = -1;
};

class CliSignal : public Cli, public testing::WithParamInterface<int> {};

TEST_P(CliSignal, LeavesNothingBehindAndEndsByTheSignal) {
    Write("page.html", "keep");
    Write("log.txt", "old");
    THeldRun Held({"-o", Path("page.html"), "-l", Path("log.txt"), (Scratch.Path / "in").string()},
                  Scratch.Path / "in");
    Held.Send(ManyTeachers(5000));
    Held.Signal(GetParam());
    const int Status = Held.Finish();
    ASSERT_TRUE(WIFSIGNALED(Status)) << Status;
    EXPECT_EQ(WTERMSIG(Status), GetParam());
    EXPECT_EQ(Read("page.html"), "keep");
    EXPECT_EQ(Read("log.txt"), "old");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"log.txt", "page.html"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignal,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM),
                         [](const auto& Info) { return std::string(sigabbrev_np(Info.param)); });

TEST_F(Cli, BrokenPipeLeavesNothingBehind) {
    Write("log.txt", "old");
    int Pipe[2];
    ASSERT_EQ(::pipe2(Pipe, O_CLOEXEC), 0);
    THeldRun Held({"-l", Path("log.txt"), (Scratch.Path / "in").string()}, Scratch.Path / "in",
                  Pipe[1]);
    ::close(Pipe[1]);
    ::close(Pipe[0]); // nobody reads the page
    Held.Send(ExampleXml);
    const int Status = Held.Finish();
    ASSERT_TRUE(WIFSIGNALED(Status)) << Status;
    EXPECT_EQ(WTERMSIG(Status), SIGPIPE);
    EXPECT_EQ(Read("log.txt"), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"log.txt"});
}

// The log waits for the page in a spool, then follows it: a reader that leaves before the log's
// end is a failure, not a log cut short at exit status 0.
TEST_F(Cli, LogFollowingThePageToAReaderThatLeaves) {
    Write("big.xml", ManyTeachers(7200));
    const std::size_t Page = Shell(Quote(XML2HTML) + " " + Quote(Path("big.xml"))).size();
    EXPECT_EQ(InFolder("trap '' PIPE; { $X -l - big.xml 2>err; echo status $? >st; } | head -c " +
                       std::to_string(Page + 1000) + " >/dev/null; cat err st"),
              "xml2html: standard output: Unknown Run-Time error : 032\nstatus 1\n");
}

TEST_F(Cli, FileSizeLimitLeavesNothingBehind) {
    Write("page.html", "keep");
    Write("big.xml", ManyTeachers(2000));
    // 40 blocks of 512 bytes: the page is larger.
    // Ended by the signal (the shell may say so), not by a message of its own.
    const std::string Output =
        InFolder("ulimit -c 0; ulimit -f 40; $X -o page.html big.xml; echo status $?");
    EXPECT_TRUE(Output.ends_with("status " + std::to_string(128 + SIGXFSZ) + "\n")) << Output;
    EXPECT_EQ(Output.find("xml2html"), std::string::npos) << Output;
    EXPECT_EQ(Read("page.html"), "keep");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"big.xml", "page.html"}));
}

// A new name that a folder takes meanwhile cannot be written: a new name goes first, so that
// it is taken back when the other output fails, and a file that exists is left as it was.
enum class TPageBefore { Missing, Exists, DanglingLink };

void PrintTo(TPageBefore Page, std::ostream* Out) {
    constexpr const char* Names[] = {"missing", "exists", "a dangling link"};
    *Out << "page " << Names[static_cast<int>(Page)];
}

class CliSecondFails : public Cli, public testing::WithParamInterface<TPageBefore> {};

TEST_P(CliSecondFails, NeitherOutputChanges) {
    const TPageBefore Page = GetParam();
    if (Page == TPageBefore::Exists) Write("page.html", "keep");
    // The link is the user's, and stays; the file it leads to is made, and taken back.
    if (Page == TPageBefore::DanglingLink) fs::create_symlink("made.html", Path("page.html"));
    THeldRun Held({"-o", Path("page.html"), "-l", Path("log.txt"), (Scratch.Path / "in").string()},
                  Scratch.Path / "in");
    fs::create_directory(Path("log.txt"));
    Held.Send(ExampleXml);
    const int Status = Held.Finish();
    ASSERT_TRUE(WIFEXITED(Status)) << Status;
    EXPECT_EQ(WEXITSTATUS(Status), 1);
    EXPECT_EQ(Held.Errors(), "xml2html: " + Path("log.txt") + ": Access denied\n");
    const std::vector<std::string> Left = Page == TPageBefore::Missing
                                              ? std::vector<std::string>{"log.txt"}
                                              : std::vector<std::string>{"log.txt", "page.html"};
    EXPECT_EQ(Entries(), Left);
    if (Page == TPageBefore::Exists) {
        EXPECT_EQ(Read("page.html"), "keep");
    }
    if (Page == TPageBefore::DanglingLink) {
        EXPECT_TRUE(fs::is_symlink(Path("page.html")));
    }
}

std::string PageBeforeName(const testing::TestParamInfo<TPageBefore>& Info) {
    constexpr const char* Names[] = {"New", "Exists", "DanglingLink"};
    return Names[static_cast<int>(Info.param)];
}

INSTANTIATE_TEST_SUITE_P(Page, CliSecondFails,
                         testing::Values(TPageBefore::Missing, TPageBefore::Exists,
                                         TPageBefore::DanglingLink),
                         PageBeforeName);

// A new name that someone makes a link meanwhile is not written through it: the file it leads to
// keeps what it held. A file made meanwhile is written over as one that exists.
TEST_F(Cli, NameTakenMeanwhile) {
    Write("secret", "keep");
    THeldRun Linked({"-o", Path("page.html"), (Scratch.Path / "in").string()}, Scratch.Path / "in");
    fs::create_symlink(Path("secret"), Path("page.html"));
    Linked.Send(ExampleXml);
    int Status = Linked.Finish();
    ASSERT_TRUE(WIFEXITED(Status)) << Status;
    EXPECT_EQ(WEXITSTATUS(Status), 1);
    EXPECT_EQ(Linked.Errors(), "xml2html: " + Path("page.html") + ": Access denied\n");
    EXPECT_EQ(Read("secret"), "keep");

    // Nor through a FIFO, which would wait for a reader for ever.
    THeldRun Piped({"-o", Path("fifo.html"), (Scratch.Path / "in").string()}, Scratch.Path / "in");
    ASSERT_EQ(::mkfifo(Path("fifo.html").c_str(), 0600), 0);
    Piped.Send(ExampleXml);
    Status = Piped.Finish();
    ASSERT_TRUE(WIFEXITED(Status)) << Status;
    EXPECT_EQ(WEXITSTATUS(Status), 1);
    EXPECT_EQ(Piped.Errors(), "xml2html: " + Path("fifo.html") + ": Access denied\n");

    THeldRun Made({"-o", Path("made.html"), (Scratch.Path / "in").string()}, Scratch.Path / "in");
    Write("made.html", "somebody else's longer text");
    Made.Send(ExampleXml);
    Status = Made.Finish();
    ASSERT_TRUE(WIFEXITED(Status)) << Status;
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    EXPECT_EQ(Read("made.html"), ExampleHtml);
}

// A new name that the disk may not hold, its folder not synced, is taken back: a failed run
// leaves no file. The second sync is the folder's, after the name is given.
TEST_F(Cli, NewNameWhoseFolderCannotBeSyncedIsTakenBack) {
    if (Shell("command -v strace >/dev/null && echo yes") != "yes\n")
        GTEST_SKIP() << "needs strace to make a sync fail";
    Write("in.xml", ExampleXml);
    // The leak checker of a sanitized build cannot run under strace.
    EXPECT_EQ(InFolder("ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e trace=fsync"
                       " -e inject=fsync:error=EIO:when=2 $X -o new.html in.xml; echo status $?"),
              "xml2html: new.html: Unknown Run-Time error : 005\nstatus 1\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"in.xml"});
}

// Runs that make one new name at once all succeed, and the name holds the page.
TEST_F(Cli, RunsAtOnceOnOneNewName) {
    Write("in.xml", ExampleXml);
    EXPECT_EQ(InFolder("for r in 1 2 3 4 5 6 7 8 9 10; do rm -f new.html; "
                       "for i in 1 2 3 4; do { $X -o new.html in.xml || echo failed; } & done; "
                       "wait; cmp -s new.html " +
                       Quote(DataFile("example.html")) + " || echo differs; done"),
              "");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"in.xml", "new.html"}));
}

// A file large enough to be converted on several threads gives the bytes one thread gives, also
// read from where standard input was left.
TEST_F(Cli, LargeFileOnSeveralThreadsAsOnOne) {
    Write("big.xml", TeachersXml(120'000));
    const std::string Sums = "; cat page.html log.txt | cksum";
    const auto Converted = [&](const std::string& Threads, const std::string& Command) {
        return InFolder("export XML2HTML_THREADS=" + Threads + "; " + Command + Sums);
    };
    const std::string Named = "$X -o page.html -l log.txt big.xml";
    const std::string OneThread = Converted("1", Named);
    ASSERT_EQ(Read("page.html"), Convert(Read("big.xml")).Html);
    for (const char* Threads : {"", "2", "3"})
        EXPECT_EQ(Converted(Threads, Named), OneThread) << Threads;
    const std::string AfterALine = "{ read -r Line; $X -o page.html -l log.txt -; } <big.xml";
    const std::string RestOnOne = Converted("1", AfterALine);
    EXPECT_NE(RestOnOne, OneThread);
    EXPECT_EQ(Converted("", AfterALine), RestOnOne);
}

// ---- Memory.

#if !defined(__SANITIZE_ADDRESS__)
// A sanitized program reserves more address space than any such limit allows.

std::string MemoryScript(const std::string& Limit, const std::string& Command) {
    return "ulimit -v " + Limit + "; " + Command + "; echo \"status $?\"";
}

TEST_F(Cli, StreamsRunInFlatMemory) {
    // More than 100 MB of page and log through pipes, in 48 MiB of address space.
    Write("big.xml", ManyTeachers(400'000));
    const std::string Counted = "| wc -c";
    const std::string Unlimited =
        InFolder("$X -l /dev/fd/3 big.xml 3>&1 >/dev/null " + Counted + "; $X big.xml " + Counted);
    ASSERT_GT(std::stoll(Unlimited), 100'000'000LL) << Unlimited;
    EXPECT_EQ(InFolder("ulimit -v 49152; $X -l /dev/fd/3 big.xml 3>&1 >/dev/null " + Counted +
                       "; $X big.xml " + Counted),
              Unlimited);
}

// Where memory runs out on several threads at once, the run says so once.
TEST_F(Cli, OutOfMemoryOnSeveralThreadsIsSaidOnce) {
    if (::sysconf(_SC_NPROCESSORS_ONLN) < 2) GTEST_SKIP() << "needs two cores";
    Write("big.xml", TeachersXml(400'000));
    int Start = 0;
    for (int Limit = 1024; Limit < 65536 && !Start; Limit += 64)
        if (InFolder(MemoryScript(std::to_string(Limit), "$X --version >/dev/null")) ==
            "status 0\n")
            Start = Limit;
    ASSERT_GT(Start, 0);
    // Each run's messages on one line, and how many times memory ran out in it.
    const std::string Script = "for v in $(seq " + std::to_string(Start) + " 16 " +
                               std::to_string(Start + 3200) +
                               "); do (ulimit -v $v; $X -o /dev/null -l log.txt big.xml 2>&1) |"
                               " grep -c 'Out of memory'; done | sort | uniq -c";
    std::istringstream Counts(InFolder(Script));
    int Failed = 0;
    for (int Runs, Said; Counts >> Runs >> Said;) {
        EXPECT_LE(Said, 1) << Runs << " runs said it " << Said << " times";
        if (Said == 1) Failed += Runs;
    }
    EXPECT_GT(Failed, 10);
}

// Under any limit that the one-thread conversion runs in, the conversion in parts runs too: on
// threads where it has the room, else on one.
TEST_F(Cli, PartsRunWhereOneThreadRuns) {
    if (::sysconf(_SC_NPROCESSORS_ONLN) < 2) GTEST_SKIP() << "needs two cores";
    Write("big.xml", TeachersXml(100'000));
    const std::string Expected = InFolder("$X -l - big.xml | md5sum");
    const auto Runs = [&](int Limit, const std::string& Threads) {
        return InFolder(MemoryScript(std::to_string(Limit), "XML2HTML_THREADS=" + Threads +
                                                                " $X -l - big.xml | md5sum")) ==
               Expected + "status 0\n";
    };
    int Least = 4096;
    while (Least < 262144 && !Runs(Least, "1"))
        Least += 1024;
    ASSERT_LT(Least, 262144);
    // Just at the least limit, one thread itself fails now and then, as the address space lies.
    for (int Limit = Least + 4096; Limit <= Least + 163840; Limit += 4096)
        EXPECT_TRUE(Runs(Limit, "")) << Limit << " KiB, where one thread runs in " << Least;
}

TEST_F(Cli, OutOfMemoryAtEveryLimit) {
    // A megabyte of character data: one line that must be held whole.
    Write("big.xml", "<name>" + std::string(1 << 20, 'a') + "</name> ");
    Write("page.html", "keep");
    const std::string Expected = Convert(Read("big.xml")).Html;
    // Somewhat below the smallest limit, in KiB, at which the program starts.
    int Start = 0;
    for (int Limit = 1024; Limit < 65536 && !Start; Limit += 64)
        if (InFolder(MemoryScript(std::to_string(Limit), "$X --version >/dev/null")) ==
            "status 0\n")
            Start = Limit - 64;
    ASSERT_GT(Start, 0);
    // From there up, in steps of 8 KiB: "Out of memory" with the page untouched, until the
    // conversion succeeds.
    const std::string Script =
        "for v in $(seq " + std::to_string(Start) + " 8 " + std::to_string(Start + 65536) +
        "); do r=$( (ulimit -v $v; $X -o page.html big.xml 2>&1; echo "
        "\"status $?\") | tr '\\n' ' '); echo \"$v $r| $(head -c 4 page.html)\"; "
        "[ \"$r\" = \"status 0 \" ] && break; done";
    std::istringstream Lines(InFolder(Script));
    int Failures = 0;
    std::string Last;
    for (std::string Line; std::getline(Lines, Line);) {
        Last = Line;
        const std::size_t Space = Line.find(' '), Bar = Line.rfind("| ");
        ASSERT_NE(Bar, std::string::npos) << Line;
        const std::string Result = Line.substr(Space + 1, Bar - Space - 1);
        if (Result == "status 0 ") break;
        EXPECT_EQ(Line.substr(Bar + 2), "keep") << "at " << Line;
        // Just above the last limit that could not start --version, the program may not start:
        // the loader gives up with status 127.
        if (Result.ends_with(" status 127 ")) continue;
        ++Failures;
        EXPECT_EQ(Result, "xml2html: Out of memory status 1 ") << "at " << Line << " KiB";
    }
    EXPECT_NE(Last.find(" status 0 | "), std::string::npos) << Last;
    EXPECT_GT(Failures, 10);
    EXPECT_EQ(Read("page.html"), Expected);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"big.xml", "page.html"}));
}

#endif

// ---- Writing over files on real file systems, in a mount namespace of the test's own: $E is
// an ext4 file system, $F an exFAT one (through FUSE, with no unnamed files and no hard links),
// $S a tmpfs of 1200 KiB and $T one of 1500 KiB. $H and $L name the example's page and log,
// big.xml has a page of about 770 KB and a log of about 1900 KB.

struct TMountedCase {
    const char* Title;
    const char* Script;
    const char* Output; // standard output and error
};

void PrintTo(const TMountedCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class CliMounted : public Cli, public testing::WithParamInterface<TMountedCase> {};

TEST_P(CliMounted, KeepsWhatMakesTheFile) {
    const char* Tools = "command -v unshare losetup mkfs.ext4 mkfs.exfat mount.exfat-fuse setfacl "
                        "chattr >/dev/null && unshare -m true && echo yes";
    if (!IsRoot() || Shell(Tools) != "yes\n")
        GTEST_SKIP() << "needs root, mount namespaces, loop devices, exFAT through FUSE and acl";
    Write("in.xml", ExampleXml);
    Write("big.xml", ManyTeachers(7200));
    const std::string Mount =
        "E=$PWD/E F=$PWD/F S=$PWD/S H=" + Quote(DataFile("example.html")) +
        " L=" + Quote(DataFile("example.log")) +
        " && mkdir E F S && truncate -s 32M e.img x.img && mkfs.ext4 -q e.img"
        " && mkfs.exfat x.img >/dev/null && mount -o loop e.img E && D=$(losetup -f --show x.img)"
        " && mount.exfat-fuse \"$D\" F >/dev/null && mount -t tmpfs -o size=1200k xmlsax S"
        " && mkdir T && mount -t tmpfs -o size=2200k xmlsax T"
        " && cd .. && cd \"$OLDPWD\" || echo not mounted; ";
    const std::string Unmount = "; cd /; umount \"$F\"; losetup -d \"$D\"";
    EXPECT_EQ(InFolder("X=\"$X\" unshare -m sh -c " + Quote(Mount + GetParam().Script + Unmount)),
              GetParam().Output);
}

const TMountedCase MountedCases[] = {
    // A folder's default ACL is for new files: the file keeps its own, and its mode.
    {"DefaultAclOfTheFolder",
     "mkdir E/d && echo SECRET >E/d/p.html && chmod 640 E/d/p.html"
     " && setfacl -d -m u:nobody:rw E/d && $X -o E/d/p.html in.xml; echo status $?;"
     " getfacl -cp E/d/p.html; stat -c %a E/d/p.html; cmp E/d/p.html $H && echo page",
     "status 0\nuser::rw-\ngroup::r--\nother::---\n\n640\npage\n"},
    // So do its flags, which no rename would keep.
    {"Flags",
     "echo old >E/f && chattr +d +A E/f && $X -o E/f in.xml; echo status $?;"
     " lsattr E/f | cut -c1-22; cmp E/f $H && echo page",
     "status 0\n------dA------e-------\npage\n"},
    // A folder where names can be added but not removed: nothing is left behind.
    {"AppendOnlyFolder",
     "mkdir E/a && echo old >E/a/e.html && chattr +a E/a"
     " && $X -o E/a/e.html -l E/a/n.log in.xml; echo status $?; ls -A E/a;"
     " cmp E/a/e.html $H && cmp E/a/n.log $L && echo both; chattr -a E/a",
     "status 0\ne.html\nn.log\nboth\n"},
    // A file mounted over the output's name is the output.
    {"BindMountPoint",
     "echo old >src && touch E/point && mount --bind src E/point && $X -o E/point in.xml;"
     " echo status $?; cmp src $H && echo page; umount E/point",
     "status 0\npage\n"},
    // Where files have no unnamed kind and no links: replaced, made, and kept on failure.
    {"ExFat",
     "echo keep >F/p.html && $X -o F/p.html -l F/a.log in.xml; echo status $?;"
     " cmp F/p.html $H && cmp F/a.log $L && echo both; echo keep >F/p.html;"
     " $X -o F/p.html -l F/b.log /proc/self/mem; echo status $?; cat F/p.html; ls -A F",
     "status 0\nboth\nxml2html: /proc/self/mem: Unknown Run-Time error : 005\nstatus 1\nkeep\n"
     "a.log\np.html\n"},
    // Room for one copy of the page only: written in place, as a redirect would, the spool
    // given back as it is copied.
    {"RoomForOneCopy",
     "head -c 900000 /dev/zero >S/p.html && ln S/p.html S/q.html && $X -o S/p.html big.xml;"
     " echo status $?; $X big.xml | cmp - S/q.html && echo page; ls -A S",
     "status 0\npage\np.html\nq.html\n"},
    // The spool fits, but not a second copy beside the old text: copied in parts.
    {"RoomForOneCopyAtTheEnd",
     "head -c 300000 /dev/zero >S/p.html && $X -o S/p.html big.xml; echo status $?;"
     " $X big.xml | cmp - S/p.html && echo page",
     "status 0\npage\n"},
    // Written in place part way, a run that fails leaves what was written, not the old text
    // after it. T holds the log's first two blocks of a megabyte but not the rest, which only
    // the run's end writes: the page has gone in place by then. A log that failed on an earlier
    // block would end the run while the page's writer may not have started.
    {"FailureAfterGoingInPlace",
     "head -c 900000 /dev/zero | tr '\\0' '~' >S/p.html && $X -o S/p.html -l T/log big.xml;"
     " echo status $?; tr -cd '~' <S/p.html | wc -c; head -c 6 S/p.html; echo",
     "xml2html: T/log: Disk Full\nstatus 1\n0\n<html>\n"},
    // The input kept whole: without room beside it for its new text, or for its spool, it is left
    // as it was.
    {"InputWithoutRoomForItsCopy",
     "mkdir R && mount -t tmpfs -o size=4000k xmlsax R && cp big.xml R/in.xml"
     " && $X -o /dev/null -l R/in.xml R/in.xml; echo status $?; cmp big.xml R/in.xml && ls -A R",
     "xml2html: R/in.xml: Disk Full\nstatus 1\nin.xml\n"},
    {"InputWithoutRoomForItsSpool",
     "mkdir R && mount -t tmpfs -o size=3000k xmlsax R && cp big.xml R/in.xml"
     " && $X -o /dev/null -l R/in.xml R/in.xml; echo status $?; cmp big.xml R/in.xml && ls -A R",
     "xml2html: R/in.xml: Disk Full\nstatus 1\nin.xml\n"},
    // No room for two copies, and none given back as the copy goes: the old text stays.
    {"ExFatWithoutRoomForTwoCopies",
     "head -c 600000 /dev/zero >F/p.html && a=$(df -k --output=avail F | tail -n 1)"
     " && head -c $(((a - 850) * 1024)) /dev/zero >F/filler && $X -o F/p.html big.xml;"
     " echo status $?; head -c 600000 /dev/zero | cmp - F/p.html && ls -A F",
     "xml2html: F/p.html: Disk Full\nstatus 1\nfiller\np.html\n"},
    // Nor room for the spool: the file is not cut for a copy that would run out of room.
    {"ExFatWithoutRoomForTheSpool",
     "head -c 600000 /dev/zero >F/p.html && a=$(df -k --output=avail F | tail -n 1)"
     " && head -c $(((a - 500) * 1024)) /dev/zero >F/filler && $X -o F/p.html big.xml;"
     " echo status $?; head -c 600000 /dev/zero | cmp - F/p.html && ls -A F",
     "xml2html: F/p.html: Disk Full\nstatus 1\nfiller\np.html\n"},
    // Two names for one folder.
    {"NewNameThroughABindMount",
     "mkdir E/m1 E/m2 && mount --bind E/m1 E/m2 && $X -o E/m1/x -l E/m2/x in.xml;"
     " echo status $?; ls -A E/m1",
     "xml2html: '-o' and '-l' name the same file (try 'xml2html --help')\nstatus 2\n"},
    {"NewNameWithRoomForOneCopy",
     "head -c 400000 /dev/zero >S/filler && $X -o S/p.html big.xml; echo status $?;"
     " $X big.xml | cmp - S/p.html && echo page",
     "status 0\npage\n"},
};

INSTANTIATE_TEST_SUITE_P(FileSystems, CliMounted, testing::ValuesIn(MountedCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

TEST_F(Cli, FullFileSystem) {
    if (!IsRoot() || Shell("unshare -m true && echo yes") != "yes\n")
        GTEST_SKIP() << "needs root to mount a small file system in a namespace of its own";
    Write("big.xml", "<name>" + std::string(1 << 20, 'a') + "</name> ");
    // 64 KiB of room: the megabyte of text cannot fit. Once the spool has no more room, each page
    // goes on in place, and holds what was written, as with a redirect.
    const std::string Script =
        "d=" + Quote(Path("small")) +
        "; mkdir -p \"$d\" && mount -t tmpfs -o size=64k xmlsax \"$d\" && cd \"$d\"" +
        " && printf keep >page.html && printf keep >linked.html && ln linked.html other.html && " +
        Quote(XML2HTML) + " -o page.html " + Quote(Path("big.xml")) + "; echo \"status $?\"; " +
        Quote(XML2HTML) + " -o linked.html " + Quote(Path("big.xml")) +
        "; echo \"status $?\"; ls -A; head -c 6 page.html; echo; head -c 6 linked.html";
    EXPECT_EQ(Shell("unshare -m sh -c " + Quote(Script)),
              "xml2html: page.html: Disk Full\nstatus 1\nxml2html: linked.html: Disk Full\n"
              "status 1\nlinked.html\nother.html\npage.html\n<html>\n<html>");
}
#endif

} // namespace

namespace {

// With "-l -" the page and the log both go to standard output: the whole page first, then the
// whole log, also when they are long enough to be written in many blocks.
TEST_F(Cli, LogToStandardOutputFollowsThePage) {
    Write("many.xml", TeachersXml(20000));
    const TConversion Expected = Convert(ReadFile(Path("many.xml")));
    const std::pair<std::string, std::string> Inputs[] = {
        {Example, ExampleHtml + ExampleLog}, {Path("many.xml"), Expected.Html + Expected.Log}};
#ifndef _WIN32
    // Through a pipe too, which the log's spool is spliced into.
    EXPECT_EQ(InFolder("$X -l - many.xml | cat | cksum"),
              InFolder("{ $X many.xml; $X -o /dev/null -l - many.xml; } | cksum"));
#endif
    for (const auto& [Input, Out] : Inputs) {
        const TRun Result = Run({"-l", "-", Input});
        EXPECT_EQ(Result.Status, 0) << Input;
        EXPECT_EQ(ByteDifference(Result.Out, Out), "") << Input;
        EXPECT_EQ(Result.Err, "") << Input;
    }
}

} // namespace
