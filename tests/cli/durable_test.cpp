// xml2html writing over files when the power fails, when it is killed, when the disk fails part
// way, and when a name it is to make becomes a symbolic link meanwhile. Each test makes its file
// systems in a mount namespace of the test process's own, left when the test ends, and needs
// root; a test skips where something it needs is missing.
#include "shell.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Whether every program of the list Tools is installed.
bool Have(const std::string& Tools) {
    return Shell("for t in " + Tools +
                 "; do command -v \"$t\" >/dev/null || exit; done; echo yes") == "yes\n";
}

void WriteFile(const std::string& Path, std::string_view Bytes) {
    std::ofstream Out(Path, std::ios::binary);
    Out << Bytes;
    Out.close();
    ASSERT_TRUE(Out) << Path;
}

bool Exists(const std::string& Path) {
    struct stat Status {};
    return ::lstat(Path.c_str(), &Status) == 0;
}

// Lines of "old text", Size bytes in all: the start of no page, so that any of its bytes left in
// a page show.
std::string OldText(std::size_t Size) {
    std::string Text;
    Text.reserve(Size + 16);
    while (Text.size() < Size)
        Text += "old text\r\n";
    Text.resize(Size);
    return Text;
}

// Empty where Text is what a run killed or failing at any moment may leave: the old text, the
// new one, or a start of the new one. Otherwise says what Text is instead, without the texts.
std::string Torn(std::string_view Text, std::string_view Old, std::string_view New) {
    if (Text == Old || New.substr(0, Text.size()) == Text) return {};
    const auto Agreeing = [&](std::string_view With, std::size_t From) {
        std::size_t At = From;
        while (At < Text.size() && At < With.size() && Text[At] == With[At])
            ++At;
        return At - From;
    };
    const std::size_t AsNew = Agreeing(New, 0);
    const std::size_t AsOld = Agreeing(Old, AsNew);
    std::string What = "size " + std::to_string(Text.size()) + " (old " +
                       std::to_string(Old.size()) + ", new " + std::to_string(New.size()) +
                       "): the new text's first " + std::to_string(AsNew) + " bytes";
    if (AsOld > 0)
        What += ", then the old text's bytes from there to " + std::to_string(AsNew + AsOld);
    if (AsNew + AsOld < Text.size())
        What += ", then \"" + Escaped(Text.substr(AsNew + AsOld, 24)) + "\"";
    return What;
}

// ---- Processes.

// Starts xml2html with Args, its standard output to /dev/null and its standard error to
// ErrorFile, with every signal at its default and none blocked, whatever the runner set.
pid_t Start(const std::vector<std::string>& Args, const std::string& ErrorFile) {
    const pid_t Child = Spawn(XML2HTML, Args, -1, ErrorFile);
    EXPECT_NE(Child, -1);
    return Child;
}

int Wait(pid_t Child) {
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    return Status;
}

bool HasEnded(pid_t Child, int& Status) {
    return ::waitpid(Child, &Status, WNOHANG) == Child;
}

// An exit status as the shell shows it: 128 and the signal's number for a run a signal ended.
int ShownStatus(int Status) {
    return WIFSIGNALED(Status) ? 128 + WTERMSIG(Status) : WEXITSTATUS(Status);
}

struct TRun {
    int Status; // as ShownStatus has it
    std::string Err;
};

TRun RunToEnd(const std::vector<std::string>& Args, const std::string& ErrorFile) {
    const pid_t Child = Start(Args, ErrorFile);
    if (Child < 0) return {-1, ""};
    const int Status = ShownStatus(Wait(Child));
    return {Status, ReadFile(ErrorFile)};
}

// The descriptor of process Pid that is open on Path, or -1.
int DescriptorOn(pid_t Pid, const std::string& Path) {
    const std::string Folder = "/proc/" + std::to_string(Pid) + "/fd";
    DIR* Listing = ::opendir(Folder.c_str());
    if (!Listing) return -1;
    int Found = -1;
    char Target[4096];
    while (const dirent* Entry = ::readdir(Listing)) {
        if (Entry->d_name[0] == '.') continue;
        const std::string Link = Folder + "/" + Entry->d_name;
        const ssize_t Size = ::readlink(Link.c_str(), Target, sizeof Target);
        if (Size > 0 && std::string_view(Target, static_cast<std::size_t>(Size)) == Path) {
            Found = std::atoi(Entry->d_name);
            break;
        }
    }
    ::closedir(Listing);
    return Found;
}

// How far process Pid has written into the file it holds open as Descriptor, when it had
// OldSize bytes: its position, or the size it has been given; 0 where neither can be read.
std::uint64_t WrittenInto(pid_t Pid, int Descriptor, std::uint64_t OldSize) {
    const std::string Name = "/" + std::to_string(Pid) + "/";
    std::uint64_t Written = 0;
    const int Info = ::open(("/proc" + Name + "fdinfo/" + std::to_string(Descriptor)).c_str(),
                            O_RDONLY | O_CLOEXEC);
    if (Info >= 0) {
        char Text[256];
        const ssize_t Got = ::read(Info, Text, sizeof Text - 1);
        ::close(Info);
        if (Got > 0) {
            Text[Got] = '\0';
            if (const char* Position = std::strstr(Text, "pos:"))
                Written = std::strtoull(Position + 4, nullptr, 10);
        }
    }
    // A file cut first and then filled has its position where it was: its size grows instead.
    struct stat Status {};
    const std::string File = "/proc" + Name + "fd/" + std::to_string(Descriptor);
    if (::stat(File.c_str(), &Status) == 0 && static_cast<std::uint64_t>(Status.st_size) != OldSize)
        Written = std::max(Written, static_cast<std::uint64_t>(Status.st_size));
    return Written;
}

// No test waits for a process longer than this; a run takes well under a second.
constexpr auto Patience = 60s;
// Between two looks at a running process: short beside the copy at the end of a run, long
// enough to leave the processor to the run on a machine of two cores.
constexpr auto Poll = 100us;

// ---- What every test here needs: root, a mount namespace of its own, the input.

// A mount namespace of the process's own while the object lives: what is mounted in it goes when
// it does, and nothing mounted in it shows elsewhere.
class TMountSpace {
public:
    TMountSpace() {
        if (::geteuid() != 0) {
            Reason = "needs root";
            return;
        }
        Original = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (Original < 0 || ::unshare(CLONE_NEWNS) != 0) {
            Reason = "needs a mount namespace of its own (unshare -m)";
            return;
        }
        Entered = true;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            Reason = "cannot make the mounts of its namespace private";
    }
    ~TMountSpace() {
        // Joining a namespace moves to its root.
        if (Entered && ::setns(Original, CLONE_NEWNS) == 0) fs::current_path(WorkingFolder);
        if (Original >= 0) ::close(Original);
    }
    TMountSpace(const TMountSpace&) = delete;
    TMountSpace& operator=(const TMountSpace&) = delete;

    bool Usable() const { return Entered && Reason.empty(); }
    std::string Reason;

private:
    int Original = -1;
    bool Entered = false;
    fs::path WorkingFolder = fs::current_path();
};

// A teachers list written to a file, and what xml2html makes of it.
struct TInput {
    TInput(const fs::path& Folder, const std::string& Name, int Teachers)
        : Path((Folder / Name).string()) {
        const std::string Xml = TeachersXml(Teachers);
        std::ofstream(Path, std::ios::binary) << Xml;
        TConversion Converted = Convert(Xml);
        Html = std::move(Converted.Html);
        Log = std::move(Converted.Log);
    }
    std::string Path;
    std::string Html;
    std::string Log;
};

// Made once for all the tests that a process runs. The big one's page, of about 39 MB, takes a
// while to copy at the end of a run, long enough to be caught at it; its log has about 97 MB. The
// small one has a page of about 5 MB and a log of about 13 MB.
struct TInputs {
    TTempFolder Folder;
    TInput Big{Folder.Path, "big.xml", 300'000};
    TInput Small{Folder.Path, "small.xml", 40'000};
};

const TInputs& Inputs() {
    static const TInputs Made;
    return Made;
}

class Durable : public testing::Test {
protected:
    Durable() { fs::permissions(Work.Path, fs::perms(0755)); }
    ~Durable() override {
        for (; !Undo.empty(); Undo.pop_back())
            Shell(Undo.back());
    }

    void SetUp() override {
        if (!Space.Usable()) GTEST_SKIP() << Space.Reason;
    }

    // Runs Script with sh in the test's folder; Undone runs there when the test ends, before what
    // earlier calls gave to undo.
    std::string Mount(const std::string& Script, const std::string& Undone) {
        std::string Output = InWork(Script);
        if (!Undone.empty()) Undo.push_back("cd " + Quote(Work.Path.string()) + " && " + Undone);
        return Output;
    }
    std::string InWork(const std::string& Script) const {
        return Shell("cd " + Quote(Work.Path.string()) + " && " + Script);
    }
    std::string Path(const std::string& Name) const { return (Work.Path / Name).string(); }
    std::string ErrorFile() const { return Path("stderr"); }

    // Every entry of a folder, hidden ones too, in order.
    static std::vector<std::string> Entries(const std::string& Folder) {
        std::vector<std::string> Names;
        for (const auto& Entry : fs::directory_iterator(Folder))
            Names.push_back(Entry.path().filename().string());
        std::sort(Names.begin(), Names.end());
        return Names;
    }

    // Declared first, so that it is left last, after what was mounted in it.
    TMountSpace Space;
    TTempFolder Work;
    std::vector<std::string> Undo;
};

// Whether a loop device can be had here.
bool HaveLoopDevices() {
    return Have("losetup mkfs.ext4") && Shell("losetup -f >/dev/null && echo yes") == "yes\n";
}

// Mounts an ext4 file system of 128 MiB at E in the test's folder, its image the sparse file
// I/e.img on a tmpfs of Room at I.
std::string MountExt4(const std::string& Room) {
    return "mkdir I E && mount -t tmpfs -o size=" + Room +
           " xmlsax I && truncate -s 128M I/e.img && mkfs.ext4 -q I/e.img"
           " && mount -o loop I/e.img E";
}

// ---- A power loss: the image of an ext4 file system copied as soon as a run has ended is what
// the disk would hold had the power failed then. The copy is mounted, which replays its journal,
// and must hold the new text. The loop device writes into its image only what the file system
// above it writes back, so that this fails where the run leaves its text to be written later.

struct TPowerCase {
    const char* Title;
    std::size_t OldPage; // bytes, 0 for a new name
    const char* Room;    // of the tmpfs that holds the image
    int Status;          // 1 where the image cannot take the text: the run sees the failure
    bool Log = false;    // and a log, over an old one
    bool Small = false;  // the small input, so that the file system holds both texts twice
};

void PrintTo(const TPowerCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class DurablePowerLoss : public Durable, public testing::WithParamInterface<TPowerCase> {};

TEST_P(DurablePowerLoss, LeavesTheNewText) {
    const TPowerCase& Case = GetParam();
    if (!HaveLoopDevices()) GTEST_SKIP() << "needs loop devices and mkfs.ext4";
    const TInput& In = Case.Small ? Inputs().Small : Inputs().Big;
    ASSERT_EQ(Mount(MountExt4(Case.Room), "umount E; umount I"), "");
    const std::string Page = Path("E/page.html"), Log = Path("E/trace.log");
    const std::string OldPage = OldText(Case.OldPage), OldLog = OldText(1000);
    if (Case.OldPage > 0) WriteFile(Page, OldPage);
    if (Case.Log) WriteFile(Log, OldLog);
    ASSERT_EQ(InWork("sync"), "");

    std::vector<std::string> Args{"-o", Page};
    if (Case.Log) Args.insert(Args.end(), {"-l", Log});
    Args.push_back(In.Path);
    const TRun Run = RunToEnd(Args, ErrorFile());
    // The power fails now.
    const std::string Copied = Case.Status == 0
                                   ? Mount("cp --sparse=always I/e.img I/c.img && mkdir C"
                                           " && mount -o loop I/c.img C",
                                           "umount C")
                                   : "";

    EXPECT_EQ(Run.Status, Case.Status) << Run.Err;
    if (Case.Status != 0) {
        EXPECT_NE(Run.Err.find("xml2html: " + Page + ": "), std::string::npos) << Run.Err;
        // The spool was to be on the disk before the page was touched.
        if (Case.OldPage > 0) {
            EXPECT_EQ(ByteDifference(ReadFile(Page), OldPage), "");
        }
        return;
    }
    EXPECT_EQ(Run.Err, "");
    ASSERT_EQ(Copied, "");
    EXPECT_EQ(ByteDifference(ReadFile(Path("C/page.html")), In.Html), "")
        << "the page after the power loss";
    if (Case.Log) {
        EXPECT_EQ(ByteDifference(ReadFile(Path("C/trace.log")), In.Log), "")
            << "the log after the power loss";
    }
}

const TPowerCase PowerCases[] = {
    {"OverALargerPage", 50'000'000, "400m", 0},
    {"OverASmallerPage", 1'000'000, "400m", 0},
    {"NewName", 0, "400m", 0},
    {"PageAndLog", 1'000'000, "400m", 0, true, true},
    // The image's tmpfs has no room for the text: the loop device's writes fail.
    {"WriteBackFails", 1'000'000, "24m", 1},
    {"WriteBackFailsForANewName", 0, "24m", 1},
};

INSTANTIATE_TEST_SUITE_P(Ext4, DurablePowerLoss, testing::ValuesIn(PowerCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

// ---- Kills: the run over a larger or a smaller old page is killed once it has written a given
// number of bytes into the page, or after a fixed delay, in rounds of its own.

enum class TFileSystem { Tmpfs, Ext4 };

struct TKillCase {
    const char* Title;
    TFileSystem FileSystem;
    std::size_t OldPage;
    std::uint64_t Written; // kills once the run has written this much into the page; or
    int FirstDelay, Step;  // kills after FirstDelay + round * Step milliseconds
};

void PrintTo(const TKillCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class DurableKill : public Durable, public testing::WithParamInterface<TKillCase> {};

constexpr int KillRounds = 10;

TEST_P(DurableKill, LeavesTheOldTextTheNewOrAStartOfIt) {
    const TKillCase& Case = GetParam();
    std::string Folder;
    if (Case.FileSystem == TFileSystem::Ext4) {
        if (!HaveLoopDevices()) GTEST_SKIP() << "needs loop devices and mkfs.ext4";
        ASSERT_EQ(Mount(MountExt4("200m"), "umount E; umount I"), "");
        Folder = Path("E");
    } else {
        ASSERT_EQ(Mount("mkdir T && mount -t tmpfs -o size=200m xmlsax T", "umount T"), "");
        Folder = Path("T");
    }
    const TInput& In = Inputs().Big;
    const std::string Page = Folder + "/page.html";
    const std::string Old = OldText(Case.OldPage);
    for (int Round = 0; Round < KillRounds; ++Round) {
        WriteFile(Page, Old);
        const pid_t Child = Start({"-o", Page, In.Path}, ErrorFile());
        ASSERT_GT(Child, 0);
        int Status = 0;
        bool Ended = false;
        if (Case.Written > 0) {
            const auto Deadline = std::chrono::steady_clock::now() + Patience;
            for (int Descriptor = -1; !(Ended = HasEnded(Child, Status));) {
                if (Descriptor < 0) Descriptor = DescriptorOn(Child, Page);
                if (Descriptor >= 0 && WrittenInto(Child, Descriptor, Old.size()) >= Case.Written)
                    break;
                ASSERT_LT(std::chrono::steady_clock::now(), Deadline) << "round " << Round;
                std::this_thread::sleep_for(Poll);
            }
        } else {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(Case.FirstDelay + Round * Case.Step));
        }
        if (!Ended) {
            ::kill(Child, SIGKILL);
            Status = Wait(Child);
        }
        if (WIFEXITED(Status)) {
            EXPECT_EQ(WEXITSTATUS(Status), 0) << "round " << Round << ": " << ReadFile(ErrorFile());
        }
        EXPECT_EQ(Torn(ReadFile(Page), Old, In.Html), "") << "round " << Round;
    }
}

constexpr std::size_t LargerPage = 50'000'000, SmallerPage = 25'000'000;
constexpr std::uint64_t MiB = 1 << 20;

const TKillCase KillCases[] = {
    {"TmpfsLargerAfter1MiB", TFileSystem::Tmpfs, LargerPage, MiB, 0, 0},
    {"TmpfsLargerAfter20MiB", TFileSystem::Tmpfs, LargerPage, 20 * MiB, 0, 0},
    {"TmpfsLargerAfterDelays", TFileSystem::Tmpfs, LargerPage, 0, 5, 6},
    {"TmpfsSmallerAfter1MiB", TFileSystem::Tmpfs, SmallerPage, MiB, 0, 0},
    {"TmpfsSmallerAfter20MiB", TFileSystem::Tmpfs, SmallerPage, 20 * MiB, 0, 0},
    {"TmpfsSmallerAfterDelays", TFileSystem::Tmpfs, SmallerPage, 0, 5, 6},
    {"Ext4LargerAfter1MiB", TFileSystem::Ext4, LargerPage, MiB, 0, 0},
    {"Ext4LargerAfter20MiB", TFileSystem::Ext4, LargerPage, 20 * MiB, 0, 0},
    {"Ext4LargerAfterDelays", TFileSystem::Ext4, LargerPage, 0, 5, 10},
    {"Ext4SmallerAfter1MiB", TFileSystem::Ext4, SmallerPage, MiB, 0, 0},
    {"Ext4SmallerAfter20MiB", TFileSystem::Ext4, SmallerPage, 20 * MiB, 0, 0},
    {"Ext4SmallerAfterDelays", TFileSystem::Ext4, SmallerPage, 0, 5, 10},
};

INSTANTIATE_TEST_SUITE_P(FileSystems, DurableKill, testing::ValuesIn(KillCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

// ---- A new name on exFAT through FUSE, which has no unnamed files: after a signal at any
// moment the name is missing or holds the whole page. Only SIGKILL may leave a hidden file.

struct TExFatCase {
    const char* Title;
    int Signal;
    bool WhenTheNameAppears; // else at moments spread over a whole run
};

void PrintTo(const TExFatCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class DurableExFat : public Durable, public testing::WithParamInterface<TExFatCase> {};

TEST_P(DurableExFat, NewNameIsMissingOrWhole) {
    const TExFatCase& Case = GetParam();
    if (!HaveLoopDevices() || !Have("mkfs.exfat mount.exfat-fuse") || !Exists("/dev/fuse"))
        GTEST_SKIP() << "needs loop devices, mkfs.exfat and exFAT through FUSE";
    const std::string Device =
        Mount("mkdir I F && mount -t tmpfs -o size=200m xmlsax I && truncate -s 128M I/x.img"
              " && mkfs.exfat I/x.img >/dev/null && losetup -f --show I/x.img",
              "umount I");
    ASSERT_TRUE(Device.starts_with("/dev/loop") && Device.ends_with("\n")) << Device;
    Undo.push_back("losetup -d " + Device);
    ASSERT_EQ(Mount("mount.exfat-fuse " + Device.substr(0, Device.size() - 1) + " F >/dev/null",
                    "umount F"),
              "");
    const TInput& In = Inputs().Big;
    const std::string Folder = Path("F"), Page = Folder + "/new.html";
    const std::vector<std::string> Args{"-o", Page, In.Path};

    // A whole run first, which tells how long one takes.
    const auto Begun = std::chrono::steady_clock::now();
    const TRun Whole = RunToEnd(Args, ErrorFile());
    const auto Length = std::chrono::steady_clock::now() - Begun;
    ASSERT_EQ(Whole.Status, 0) << Whole.Err;
    EXPECT_EQ(ByteDifference(ReadFile(Page), In.Html), "");
    EXPECT_EQ(Entries(Folder), std::vector<std::string>{"new.html"});

    for (int Round = 0; Round < KillRounds; ++Round) {
        ASSERT_EQ(InWork("rm -f F/new.html F/.xml2html-*"), "");
        const pid_t Child = Start(Args, ErrorFile());
        ASSERT_GT(Child, 0);
        int Status = 0;
        bool Ended = false;
        if (Case.WhenTheNameAppears) {
            const auto Deadline = std::chrono::steady_clock::now() + Patience;
            while (!(Ended = HasEnded(Child, Status)) && !Exists(Page)) {
                ASSERT_LT(std::chrono::steady_clock::now(), Deadline) << "round " << Round;
                std::this_thread::sleep_for(Poll);
            }
        } else {
            std::this_thread::sleep_for(Length * (2 * Round + 1) / (2 * KillRounds));
        }
        if (!Ended) {
            ::kill(Child, Case.Signal);
            Status = Wait(Child);
        }
        if (WIFEXITED(Status)) {
            EXPECT_EQ(WEXITSTATUS(Status), 0) << "round " << Round << ": " << ReadFile(ErrorFile());
        }
        for (const std::string& Name : Entries(Folder)) {
            const bool Hidden = Name.starts_with(".xml2html-");
            EXPECT_TRUE(Name == "new.html" || (Hidden && Case.Signal == SIGKILL))
                << "round " << Round << " left " << Name;
        }
        if (Exists(Page)) {
            EXPECT_EQ(ByteDifference(ReadFile(Page), In.Html), "") << "round " << Round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, DurableExFat,
                         testing::Values(TExFatCase{"KilledWhenTheNameAppears", SIGKILL, true},
                                         TExFatCase{"KilledThroughTheRun", SIGKILL, false},
                                         TExFatCase{"TerminatedThroughTheRun", SIGTERM, false}),
                         [](const auto& Info) { return std::string(Info.param.Title); });

// ---- A failing disk: tests/cli/faultfs passes a folder through, except that writes to page.html
// fail from its 20,000,000th byte on, after the run has spooled its text beside it. The run
// fails and says so; the page holds its old text or a start of the new one, and a log written
// in the same run to a file that does not fail is its old text or its whole new one.

struct TFaultCase {
    const char* Title;
    const char* Error;
    std::size_t OldPage;
    bool Log;
};

void PrintTo(const TFaultCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class DurableFailingDisk : public Durable, public testing::WithParamInterface<TFaultCase> {};

TEST_P(DurableFailingDisk, LeavesTheOldTextOrAStartOfTheNew) {
#ifndef XMLSAX_FAULTFS
    GTEST_SKIP() << "tests/cli/faultfs was not built: FUSE's library was not found";
#else
    const TFaultCase& Case = GetParam();
    if (!Exists("/dev/fuse")) GTEST_SKIP() << "needs FUSE";
    ASSERT_EQ(Mount("mkdir I M && mount -t tmpfs -o size=400m xmlsax I && mkdir I/B", "umount I"),
              "");
    const std::string Old = OldText(Case.OldPage), OldLog = OldText(1000);
    // Written beside the file system, whose writes to page.html would fail.
    WriteFile(Path("I/B/page.html"), Old);
    if (Case.Log) WriteFile(Path("I/B/trace.log"), OldLog);
    ASSERT_EQ(Mount(Quote(XMLSAX_FAULTFS) + " --fail page.html --errno " + Case.Error +
                        " --at 20000000 I/B M",
                    "umount M"),
              "");
    const TInput& In = Inputs().Big;
    const std::string Page = Path("M/page.html"), Log = Path("M/trace.log");
    std::vector<std::string> Args{"-o", Page};
    if (Case.Log) Args.insert(Args.end(), {"-l", Log});
    Args.push_back(In.Path);
    const TRun Run = RunToEnd(Args, ErrorFile());
    EXPECT_EQ(Run.Status, 1);
    EXPECT_TRUE(Run.Err.starts_with("xml2html: " + Page + ": ")) << Run.Err;
    EXPECT_EQ(Torn(ReadFile(Path("I/B/page.html")), Old, In.Html), "");
    if (Case.Log) {
        const std::string Left = ReadFile(Path("I/B/trace.log"));
        EXPECT_TRUE(Left == OldLog || Left == In.Log)
            << "the log, of " << Left.size() << " bytes: " << ByteDifference(Left, In.Log);
    }
#endif
}

const TFaultCase FaultCases[] = {
    {"EioOverALargerPage", "EIO", 50'000'000, false},
    {"EnospcOverALargerPage", "ENOSPC", 50'000'000, false},
    {"ErofsOverALargerPage", "EROFS", 50'000'000, false},
    {"EioOverASmallerPageWithLog", "EIO", 30'000'000, true},
    {"EnospcOverASmallerPageWithLog", "ENOSPC", 30'000'000, true},
    {"ErofsOverASmallerPageWithLog", "EROFS", 30'000'000, true},
};

INSTANTIATE_TEST_SUITE_P(Errors, DurableFailingDisk, testing::ValuesIn(FaultCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

// ---- A name missing when the run starts that another user makes meanwhile a symbolic link, in
// a sticky folder that all may write: the run, as root, must not follow it into a file only
// root may write. Where fs.protected_symlinks is set, the system itself refuses to follow such
// a link in root's folder; it never does in a folder of the user's own.

struct TLinkCase {
    const char* Title;
    bool Fed;         // the input through a FIFO, the link made half way; else a large file, the
                      // link made once the run has opened it
    bool UsersFolder; // the sticky folder is the other user's, not root's
};

void PrintTo(const TLinkCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class DurablePlantedLink : public Durable, public testing::WithParamInterface<TLinkCase> {};

constexpr uid_t Nobody = 65534;
constexpr int LinkRounds = 5;
constexpr std::size_t Piece = 1 << 16; // of the input fed at a time

// A signal ignored while the object lives.
class TIgnored {
public:
    explicit TIgnored(int Number) : Number(Number), Previous(std::signal(Number, SIG_IGN)) {}
    ~TIgnored() { std::signal(Number, Previous); }
    TIgnored(const TIgnored&) = delete;
    TIgnored& operator=(const TIgnored&) = delete;

private:
    int Number;
    void (*Previous)(int);
};

// Makes Link a symbolic link to Target as the user Nobody; whether it was made.
bool LinkAsNobody(const std::string& Target, const std::string& Link) {
    const pid_t Child = ::fork();
    if (Child == 0) {
        const bool Made = ::setgroups(0, nullptr) == 0 &&
                          ::setresgid(Nobody, Nobody, Nobody) == 0 &&
                          ::setresuid(Nobody, Nobody, Nobody) == 0 &&
                          ::symlink(Target.c_str(), Link.c_str()) == 0;
        ::_exit(Made ? 0 : 1);
    }
    if (Child < 0) return false;
    const int Status = Wait(Child);
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

TEST_P(DurablePlantedLink, IsNotFollowed) {
    const TLinkCase& Case = GetParam();
    ASSERT_EQ(Mount("mkdir S R && chmod 700 R && mount -t tmpfs -o size=200m,mode=755 xmlsax S"
                    " && mkdir S/d && chmod 1777 S/d" +
                        std::string(Case.UsersFolder ? " && chown 65534:65534 S/d" : ""),
                    "umount S"),
              "");
    const std::string Secret = Path("R/secret"), Report = Path("S/d/report.html");
    const std::string Kept = "only root may write this\n";
    WriteFile(Secret, Kept);
    fs::permissions(Secret, fs::perms(0600));
    const TInput& In = Inputs().Big;
    const std::string Fifo = Path("in");
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    // A run that ends early must not end the test by SIGPIPE.
    const TIgnored NoBrokenPipe(SIGPIPE);
    const std::string Input = Case.Fed ? ReadFile(In.Path) : "";

    for (int Round = 0, Tries = 0; Round < LinkRounds; ++Tries) {
        ASSERT_LT(Tries, 4 * LinkRounds) << "the runs ended before the link could be made";
        fs::remove(Report);
        const pid_t Child = Start({"-o", Report, Case.Fed ? Fifo : In.Path}, ErrorFile());
        ASSERT_GT(Child, 0);
        int Status = 0;
        bool Planted = false;
        if (Case.Fed) {
            // The FIFO opens for writing once the run has opened it for reading, which it does
            // after its output.
            int Feed = -1;
            const auto Deadline = std::chrono::steady_clock::now() + Patience;
            while ((Feed = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
                   std::chrono::steady_clock::now() < Deadline && !HasEnded(Child, Status))
                std::this_thread::sleep_for(1ms);
            ASSERT_GE(Feed, 0) << ReadFile(ErrorFile());
            ::fcntl(Feed, F_SETFL, ::fcntl(Feed, F_GETFL) & ~O_NONBLOCK);
            std::string_view Rest = Input;
            for (bool Half = false; !Rest.empty();) {
                if (!Half && Rest.size() <= Input.size() / 2) {
                    Planted = LinkAsNobody(Secret, Report);
                    Half = true;
                }
                const ssize_t Put = ::write(Feed, Rest.data(), std::min(Rest.size(), Piece));
                if (Put <= 0) break;
                Rest.remove_prefix(static_cast<std::size_t>(Put));
            }
            ::close(Feed);
        } else {
            const auto Deadline = std::chrono::steady_clock::now() + Patience;
            bool Ended = false;
            while (!(Ended = HasEnded(Child, Status)) && DescriptorOn(Child, In.Path) < 0) {
                ASSERT_LT(std::chrono::steady_clock::now(), Deadline);
                std::this_thread::sleep_for(Poll);
            }
            if (!Ended) {
                Planted = LinkAsNobody(Secret, Report);
                Ended = HasEnded(Child, Status);
            }
            // Only a run still going once the link was there counts.
            if (Ended) continue;
        }
        Status = Wait(Child);
        ASSERT_TRUE(Planted) << "the other user could not make the link";
        EXPECT_EQ(ShownStatus(Status), 1) << "round " << Round << ": " << ReadFile(ErrorFile());
        EXPECT_EQ(ByteDifference(ReadFile(Secret), Kept), "") << "round " << Round;
        ++Round;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, DurablePlantedLink,
                         testing::Values(TLinkCase{"FedInRootsFolder", true, false},
                                         TLinkCase{"FedInTheUsersFolder", true, true},
                                         TLinkCase{"LargeFileInRootsFolder", false, false},
                                         TLinkCase{"LargeFileInTheUsersFolder", false, true}),
                         [](const auto& Info) { return std::string(Info.param.Title); });

} // namespace
