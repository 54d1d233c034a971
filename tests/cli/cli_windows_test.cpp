// xml2html on Windows, run under Wine by the cross build: Windows' own error numbers end to end,
// file names beyond ASCII both ways, standard streams byte for byte, and the staged outputs,
// replaced with Windows' calls, unchanged by a run that fails or is ended.
#include "cli_fixture.h"
#include "same_bytes.h"
#include "windows_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class CliWindows : public TCliFixture {
protected:
    TProgramRun Run(const std::vector<std::string>& Args, const fs::path& Input = {}) const {
        return RunProgram(XML2HTML, Args, Input, Scratch.Path);
    }
    // The file Name, held open by this process with no sharing, until Release.
    HANDLE Hold(const std::string& Name) const {
        const HANDLE Held = ::CreateFileW((Folder / PathOf(Name)).c_str(), GENERIC_READ, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(Held, INVALID_HANDLE_VALUE) << Name;
        return Held;
    }
};

// ---- Windows' numbers, end to end: the message of each.

struct TNumberCase {
    const char* Title;
    std::vector<std::string> Args; // names in the test's folder start with "@"
    const char* Named;             // the name in the message
    const char* Message;
};

void PrintTo(const TNumberCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class CliWindowsNumbers : public CliWindows, public testing::WithParamInterface<TNumberCase> {};

TEST_P(CliWindowsNumbers, EndsWithTheTablesMessage) {
    const TNumberCase& Case = GetParam();
    Write("page.html", "keep");
    std::vector<std::string> Args;
    for (const std::string& Arg : Case.Args)
        Args.push_back(Arg == "@" ? Utf8Name(Folder) : Arg[0] == '@' ? Path(Arg.substr(1)) : Arg);
    if (Args.back() == "example") Args.back() = Example;
    const std::string Named = Case.Named == std::string("@") ? Utf8Name(Folder) : Path(Case.Named);
    const TProgramRun Result = Run(Args);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Result.Err, "xml2html: " + Named + ": " + Case.Message + "\n");
    EXPECT_EQ(Read("page.html"), "keep");
    EXPECT_EQ(Entries(), std::vector<std::string>{"page.html"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliWindowsNumbers,
    testing::Values(
        // ERROR_FILE_NOT_FOUND, 2.
        TNumberCase{"MissingFile", {"-o", "@page.html", "@none.xml"}, "none.xml", "File not found"},
        // ERROR_PATH_NOT_FOUND, 3.
        TNumberCase{"MissingFolder",
                    {"-o", "@page.html", "@no/none.xml"},
                    "no/none.xml",
                    "Invalid filename"},
        TNumberCase{"OutputInMissingFolder",
                    {"-o", "@page.html", "-l", "@no/trace.log", "example"},
                    "no/trace.log",
                    "Invalid filename"},
        // ERROR_ACCESS_DENIED, 5: a folder is no file.
        TNumberCase{"FolderAsInput", {"-o", "@page.html", "@"}, "@", "Access denied"},
        TNumberCase{
            "FolderAsOutput", {"-o", "@page.html", "-l", "@", "example"}, "@", "Access denied"}),
    [](const auto& Info) { return std::string(Info.param.Title); });

// A file that another process holds open without sharing: ERROR_SHARING_VIOLATION, 32, which
// the table makes 5, "Access denied". As input, as the page and as the log, nothing changes.
TEST_F(CliWindows, FileInUseIsAccessDenied) {
    Write("held.xml", ExampleXml);
    Write("page.html", "keep");
    Write("log.txt", "old");
    struct TCase {
        std::string Held;
        std::vector<std::string> Args;
    };
    const TCase Cases[] = {
        {"held.xml", {"-o", Path("page.html"), "-l", Path("log.txt"), Path("held.xml")}},
        {"page.html", {"-o", Path("page.html"), "-l", Path("log.txt"), Example}},
        {"log.txt", {"-o", Path("page.html"), "-l", Path("log.txt"), Example}},
    };
    for (const TCase& Case : Cases) {
        const HANDLE Held = Hold(Case.Held);
        const TProgramRun Result = Run(Case.Args);
        ::CloseHandle(Held);
        EXPECT_EQ(Result.Status, 1) << Case.Held;
        EXPECT_EQ(Result.Err, "xml2html: " + Path(Case.Held) + ": Access denied\n");
        EXPECT_EQ(Read("page.html"), "keep") << Case.Held;
        EXPECT_EQ(Read("log.txt"), "old") << Case.Held;
        EXPECT_EQ(Entries(), (std::vector<std::string>{"held.xml", "log.txt", "page.html"}));
    }
}

// ---- Names beyond ASCII, from the wide command line to the files and back into messages.

// "ä", "€", "ß" and "😀", which UTF-16 spells with two units.
constexpr const char* Input = "lehrer-\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80.xml";
constexpr const char* Page = "seite-\xc3\x9f\xf0\x9f\x98\x80.html";
constexpr const char* Log = "protokoll-\xe2\x82\xac.log";

TEST_F(CliWindows, NonAsciiNamesBothWays) {
    Write(Input, ExampleXml);
    const TProgramRun Result = Run({"-o", Path(Page), "--log=" + Path(Log), Path(Input)});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Err, "");
    EXPECT_SAME_BYTES(Read(Page), ExampleHtml);
    EXPECT_SAME_BYTES(Read(Log), ExampleLog);
    EXPECT_EQ(Entries(), (std::vector<std::string>{Input, Log, Page}));
}

TEST_F(CliWindows, MessagesNameNonAsciiFilesAsGiven) {
    const TProgramRun Missing = Run({Path(Input)});
    EXPECT_EQ(Missing.Status, 1);
    EXPECT_EQ(Missing.Err, "xml2html: " + Path(Input) + ": File not found\n");
    const std::string Sub = "ordner-\xc3\xa4";
    const TProgramRun InMissing = Run({"-o", Path(Sub + "/" + Page), Example});
    EXPECT_EQ(InMissing.Status, 1);
    EXPECT_EQ(InMissing.Err, "xml2html: " + Path(Sub + "/" + Page) + ": Invalid filename\n");
    const TProgramRun Usage = Run({"--\xc3\xa4", Example});
    EXPECT_EQ(Usage.Status, 2);
    EXPECT_EQ(Usage.Err, "xml2html: unknown option '--\xc3\xa4' (try 'xml2html --help')\n");
}

// A lone half of a surrogate pair is a name that UTF-8 cannot spell: refused, nothing opened.
TEST_F(CliWindows, ArgumentThatIsNoUnicodeIsBadUsage) {
    const TInherited In(L"NUL", TInherited::TMode::Read);
    const TInherited Out(Scratch.Path / "out", TInherited::TMode::Create);
    const TInherited Err(Scratch.Path / "err", TInherited::TMode::Create);
    const std::wstring Command =
        CommandLine(XML2HTML, {"-o", Path("page.html")}) + L" \"a\xd800.xml\"";
    EXPECT_EQ(WaitForExit(StartCommand(XML2HTML, Command, In.Handle, Out.Handle, Err.Handle)), 2);
    EXPECT_EQ(ReadFile(Scratch.Path / "err"),
              "xml2html: an argument is not valid Unicode text (try 'xml2html --help')\n");
    EXPECT_TRUE(Entries().empty());
}

// ---- Standard streams in binary mode: no CR LF becomes CR CR LF, and no byte 26 ends a read.

TEST_F(CliWindows, StandardStreamsKeepEveryByte) {
    // CR LF, a lone CR and a lone LF inside character data, and the page's own CR LF.
    const std::string Bytes = "<example>\r\n<name>one\r\ntwo\rthree\nfour</name>\r\n</example>\r\n";
    Write("in.xml", Bytes);
    const TConversion Expected = Convert(Bytes);
    const TProgramRun Streams = Run({"-l", "-", "-"}, Folder / "in.xml");
    EXPECT_EQ(Streams.Status, 0) << Streams.Err;
    EXPECT_SAME_BYTES(Streams.Out, Expected.Html + Expected.Log);
    // Byte 26, which a text stream takes for the end, mid-way through a teachers list.
    const std::string Long = TeachersXml(300);
    const std::string WithEnd = Long.substr(0, Long.size() / 2) + "\x1a" + "<name>after</name>";
    Write("in.xml", WithEnd);
    EXPECT_SAME_BYTES(Run({"-"}, Folder / "in.xml").Out, Convert(WithEnd).Html);
}

// ---- Where the outputs go.

// The file that standard output is redirected to is written through it: appended to, as the
// redirect asks, not replaced.
TEST_F(CliWindows, NameOfTheRedirectedFile) {
    Write("page.html", "old\n");
    int Status;
    {
        const TInherited In(L"NUL", TInherited::TMode::Read);
        const TInherited Out(Folder / "page.html", TInherited::TMode::Append);
        const TInherited Err(Scratch.Path / "err", TInherited::TMode::Create);
        Status = WaitForExit(StartProgram(XML2HTML, {"-o", Path("page.html"), Example}, In.Handle,
                                          Out.Handle, Err.Handle));
    }
    EXPECT_EQ(Status, 0) << ReadFile(Scratch.Path / "err");
    EXPECT_SAME_BYTES(Read("page.html"), "old\n" + ExampleHtml);
}

TEST_F(CliWindows, SameFileTwiceIsBadUsage) {
    Write("page.html", "keep");
    const std::vector<std::string> Forms[] = {
        {"-o", Path("page.html"), "-l", Path("PAGE.HTML"), Example},
        {"-o", Path("new.html"), "-l", Path("./new.html"), Example},
    };
    for (const auto& Args : Forms) {
        const TProgramRun Result = Run(Args);
        EXPECT_EQ(Result.Status, 2) << Args[3];
        EXPECT_EQ(Result.Err,
                  "xml2html: '-o' and '-l' name the same file (try 'xml2html --help')\n");
        EXPECT_EQ(Read("page.html"), "keep");
        EXPECT_EQ(Entries(), std::vector<std::string>{"page.html"});
    }
}

TEST_F(CliWindows, InputAsOutput) {
    // Spooled, the input is read whole, and closed, before it is written, by any of its names.
    Write("in.xml", ExampleXml);
    const TProgramRun Replaced = Run({"-o", Path("in.xml"), Path("in.xml")});
    EXPECT_EQ(Replaced.Status, 0) << Replaced.Err;
    EXPECT_SAME_BYTES(Read("in.xml"), ExampleHtml);
    Write("in.xml", ExampleXml);
    ASSERT_TRUE(
        ::CreateHardLinkW((Folder / "other.xml").c_str(), (Folder / "in.xml").c_str(), nullptr));
    const TProgramRun Linked = Run({"-o", Path("other.xml"), Path("in.xml")});
    EXPECT_EQ(Linked.Status, 0) << Linked.Err;
    EXPECT_SAME_BYTES(Read("in.xml"), ExampleHtml);
    EXPECT_SAME_BYTES(Read("other.xml"), ExampleHtml);
}

// A file keeps its inode: other names see the new text.
TEST_F(CliWindows, HardLinkedOutputIsWrittenInPlace) {
    Write("a.html", "old");
    ASSERT_TRUE(
        ::CreateHardLinkW((Folder / "b.html").c_str(), (Folder / "a.html").c_str(), nullptr));
    const TProgramRun Result = Run({"-o", Path("a.html"), Example});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_SAME_BYTES(Read("a.html"), ExampleHtml);
    EXPECT_SAME_BYTES(Read("b.html"), ExampleHtml);
}

TEST_F(CliWindows, ReadOnlyOutputIsRefusedBeforeAnythingChanges) {
    Write("page.html", "keep");
    Write("log.txt", "old");
    fs::permissions(Folder / "log.txt", fs::perms::owner_read);
    const TProgramRun Result = Run({"-o", Path("page.html"), "-l", Path("log.txt"), Example});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "xml2html: " + Path("log.txt") + ": Access denied\n");
    EXPECT_EQ(Read("page.html"), "keep");
    EXPECT_EQ(Read("log.txt"), "old");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"log.txt", "page.html"}));
}

// Replaced, a file keeps its attributes: here, hidden. (Windows keeps its creation time and its
// access rights too, which Wine cannot.)
TEST_F(CliWindows, ReplacedFileKeepsItsAttributes) {
    Write("page.html", "old");
    const std::wstring Name = (Folder / "page.html").wstring();
    if (!::SetFileAttributesW(Name.c_str(), FILE_ATTRIBUTE_HIDDEN) ||
        !(::GetFileAttributesW(Name.c_str()) & FILE_ATTRIBUTE_HIDDEN))
        GTEST_SKIP() << "no file attributes on this file system";
    const TProgramRun Result = Run({"-o", Path("page.html"), Example});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_SAME_BYTES(Read("page.html"), ExampleHtml);
    EXPECT_EQ(::GetFileAttributesW(Name.c_str()) &
                  (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(Entries(), std::vector<std::string>{"page.html"});
}

// ---- Runs held mid-way: xml2html reads standard input from a pipe that the test feeds, and
// the test acts while it waits for more.

class THeldRun {
public:
    // Starts xml2html with Args and "-" as its input, and waits until Staged spools
    // are in Folder.
    THeldRun(std::vector<std::string> Args, const fs::path& Folder, int Staged) {
        SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
        HANDLE ReadEnd = nullptr;
        EXPECT_TRUE(::CreatePipe(&ReadEnd, &Feed, &Inherit, 0));
        ::SetHandleInformation(Feed, HANDLE_FLAG_INHERIT, 0);
        Args.emplace_back("-");
        {
            const TInherited Out(L"NUL", TInherited::TMode::Create);
            const TInherited Err(ErrorFile, TInherited::TMode::Create);
            Child = StartProgram(XML2HTML, Args, ReadEnd, Out.Handle, Err.Handle);
        }
        ::CloseHandle(ReadEnd);
        // Should the program end first, the test does not wait for ever.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (TemporaryCount(Folder) < Staged && std::chrono::steady_clock::now() < Deadline &&
               ::WaitForSingleObject(Child, 0) == WAIT_TIMEOUT)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(TemporaryCount(Folder), Staged) << Errors();
    }
    ~THeldRun() {
        if (Feed) ::CloseHandle(Feed);
        if (Child) WaitForExit(Child);
    }
    THeldRun(const THeldRun&) = delete;
    THeldRun& operator=(const THeldRun&) = delete;

    void Send(std::string_view Bytes) {
        DWORD Put = 0;
        EXPECT_TRUE(
            ::WriteFile(Feed, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Put, nullptr));
        EXPECT_EQ(Put, Bytes.size());
    }
    // Ends the input and waits: the exit code.
    int Finish() {
        ::CloseHandle(Feed);
        Feed = nullptr;
        const int Status = WaitForExit(Child);
        Child = nullptr;
        return Status;
    }
    // Ends the program at once, as the task manager would.
    int Kill() {
        ::TerminateProcess(Child, 9);
        const int Status = WaitForExit(Child);
        Child = nullptr;
        return Status;
    }
    std::string Errors() const { return ReadFile(ErrorFile); }

    static int TemporaryCount(const fs::path& Folder) {
        int Count = 0;
        for (const auto& Entry : fs::directory_iterator(Folder))
            Count += Entry.path().filename().string().starts_with(".xml2html-");
        return Count;
    }

private:
    TTempFolder Own;
    const fs::path ErrorFile = Own.Path / "stderr";
    HANDLE Child = nullptr;
    HANDLE Feed = nullptr;
};

// A new log name that a folder takes meanwhile cannot be written: the new name goes first, and
// the page that exists is left as it was.
TEST_F(CliWindows, NeitherOutputChangesWhenTheSecondCannotBePlaced) {
    Write("page.html", "keep");
    THeldRun Held({"-o", Path("page.html"), "-l", Path("log.txt")}, Folder, 2);
    fs::create_directory(Folder / "log.txt");
    Held.Send(ExampleXml);
    const int Status = Held.Finish();
    EXPECT_EQ(Status, 1);
    EXPECT_EQ(Held.Errors(), "xml2html: " + Path("log.txt") + ": Access denied\n");
    EXPECT_EQ(Read("page.html"), "keep");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"log.txt", "page.html"}));
}

// Ended from outside mid-way, however: the spools go with the process, marked to be deleted as
// they are, and the outputs stay as they were.
TEST_F(CliWindows, KilledRunLeavesNothingBehind) {
    Write("page.html", "keep");
    THeldRun Held({"-o", Path("page.html"), "-l", Path("new.log")}, Folder, 2);
    Held.Send(TeachersXml(3000));
    EXPECT_EQ(Held.Kill(), 9);
    EXPECT_EQ(Read("page.html"), "keep");
    EXPECT_EQ(Entries(), std::vector<std::string>{"page.html"});
}

TEST_F(CliWindows, HelpSaysHowWindowsReplaces) {
    const TProgramRun Help = Run({"--help"});
    EXPECT_EQ(Help.Status, 0);
    EXPECT_NE(Help.Out.find("a file named \"-\"\nis \".\\-\""), std::string::npos) << Help.Out;
    EXPECT_NE(Help.Out.find("A read-only FILE is refused"), std::string::npos) << Help.Out;
    EXPECT_EQ(Help.Out.find('\r'), std::string::npos);
}

} // namespace
