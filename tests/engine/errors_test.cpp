// File failures: the error table, how this system's errors map onto it (and how Windows' map,
// on every system), and file names.
#include "outputfile.h"
#include "support.h"
#include "windows_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

struct TTableCase {
    TInOutCode Code;
    int Number;
    const char* Message;
};

void PrintTo(const TTableCase& Case, std::ostream* Out) {
    *Out << Case.Number << " \"" << Case.Message << '"';
}

class ErrorTable : public testing::TestWithParam<TTableCase> {};

TEST_P(ErrorTable, CarriesNumberAndMessage) {
    const EInOutError Error(GetParam().Code);
    EXPECT_EQ(Error.ErrorCode, GetParam().Number);
    EXPECT_STREQ(Error.what(), GetParam().Message);
    EXPECT_STREQ(InOutErrorMessage(GetParam().Code), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorTable,
    testing::Values(TTableCase{TInOutCode::FileNotFound, 2, "File not found"},
                    TTableCase{TInOutCode::InvalidFilename, 3, "Invalid filename"},
                    TTableCase{TInOutCode::TooManyOpenFiles, 4, "Too many open files"},
                    TTableCase{TInOutCode::AccessDenied, 5, "Access denied"},
                    TTableCase{TInOutCode::InvalidFileHandle, 6, "Invalid file handle"},
                    TTableCase{TInOutCode::ReadPastEndOfFile, 100, "Read past end of file"},
                    TTableCase{TInOutCode::DiskFull, 101, "Disk Full"},
                    TTableCase{TInOutCode::FileNotAssigned, 102, "File not assigned"},
                    TTableCase{TInOutCode::FileNotOpen, 103, "File not open"},
                    TTableCase{TInOutCode::FileNotOpenForOutput, 105, "File not open for output"},
                    TTableCase{TInOutCode::InvalidInput, 106, "Invalid input"}));

// The general error prints its number, also one that equals a table number.
struct TGeneralCase {
    int Number;
    const char* Message;
};

void PrintTo(const TGeneralCase& Case, std::ostream* Out) {
    *Out << Case.Number;
}

class GeneralError : public testing::TestWithParam<TGeneralCase> {};

TEST_P(GeneralError, PrintsItsNumber) {
    const EGeneralError Error(GetParam().Number);
    EXPECT_EQ(Error.ErrorCode, GetParam().Number);
    EXPECT_STREQ(Error.what(), GetParam().Message);
    const EInOutError& AsInOut = Error; // one type of input/output error
    EXPECT_EQ(AsInOut.ErrorCode, GetParam().Number);
}

INSTANTIATE_TEST_SUITE_P(Numbers, GeneralError,
                         testing::Values(TGeneralCase{0, "Unknown Run-Time error : 000"},
                                         TGeneralCase{3, "Unknown Run-Time error : 003"},
                                         TGeneralCase{5, "Unknown Run-Time error : 005"},
                                         TGeneralCase{7, "Unknown Run-Time error : 007"},
                                         TGeneralCase{101, "Unknown Run-Time error : 101"},
                                         TGeneralCase{104, "Unknown Run-Time error : 104"},
                                         TGeneralCase{1234, "Unknown Run-Time error : 1234"}));

// A number of the system's (errno, or Windows' own), and what it raises.
struct TErrnoCase {
    int Errno;
    int Code;
    bool InTable; // EInOutError with the table's message, or else EGeneralError
};

void PrintTo(const TErrnoCase& Case, std::ostream* Out) {
    *Out << Case.Errno << " raises " << (Case.InTable ? "" : "the general error ") << Case.Code;
}

class ErrnoMapping : public testing::TestWithParam<TErrnoCase> {};

TEST_P(ErrnoMapping, GivesTheTableEntryOrTheGeneralError) {
    const TErrnoCase& Case = GetParam();
    try {
        OSFile::RaiseError(Case.Errno);
    } catch (const EGeneralError& Error) {
        EXPECT_FALSE(Case.InTable);
        EXPECT_EQ(Error.ErrorCode, Case.Code);
        char Expected[48];
        std::snprintf(Expected, sizeof Expected, "Unknown Run-Time error : %03d", Case.Code);
        EXPECT_STREQ(Error.what(), Expected);
        return;
    } catch (const EInOutError& Error) {
        EXPECT_TRUE(Case.InTable);
        EXPECT_EQ(Error.ErrorCode, Case.Code);
        EXPECT_STREQ(Error.what(), InOutErrorMessage(static_cast<TInOutCode>(Case.Code)));
        return;
    }
    FAIL() << "nothing thrown";
}

// Windows' numbers, which the table follows.
const TErrnoCase WindowsCases[] = {
    // The table's numbers.
    {2, 2, true},
    {3, 3, true},
    {4, 4, true},
    {5, 5, true},
    {6, 6, true},
    {100, 100, true},
    {101, 101, true},
    {102, 102, true},
    {103, 103, true},
    {105, 105, true},
    {106, 106, true},
    // Their neighbours, which are not.
    {0, 0, false},
    {1, 1, false},
    {7, 7, false},
    {18, 18, false},
    {99, 99, false},
    {104, 104, false},
    {107, 107, false},
    // 19 to 31 become 150 to 162.
    {19, 150, false},
    {20, 151, false},
    {21, 152, false},
    {25, 156, false},
    {30, 161, false},
    {31, 162, false},
    // A sharing violation, a folder that is not empty and a name that exists are "Access denied".
    {32, 5, true},
    {145, 5, true},
    {183, 5, true},
    {33, 33, false},
    {144, 144, false},
    {146, 146, false},
    {182, 182, false},
    {184, 184, false},
    // The numbers that 19 to 31 become, and others, are used as they are.
    {150, 150, false},
    {162, 162, false},
    {163, 163, false},
    {123, 123, false},
    {1113, 1113, false},
};

class WindowsErrorMapping : public testing::TestWithParam<TErrnoCase> {};

TEST_P(WindowsErrorMapping, FollowsTheErrorTable) {
    const OSFile::TWindowsError Mapped = OSFile::MapWindowsError(GetParam().Errno);
    EXPECT_EQ(Mapped.Number, GetParam().Code) << GetParam().Errno;
    EXPECT_EQ(Mapped.InTable, GetParam().InTable) << GetParam().Errno;
}

INSTANTIATE_TEST_SUITE_P(Numbers, WindowsErrorMapping, testing::ValuesIn(WindowsCases),
                         [](const auto& Info) { return std::to_string(Info.param.Errno); });

#ifdef _WIN32
// On Windows the system's numbers are these.
INSTANTIATE_TEST_SUITE_P(WindowsNumbers, ErrnoMapping, testing::ValuesIn(WindowsCases),
                         [](const auto& Info) { return std::to_string(Info.param.Errno); });

TEST(ErrnoMapping, LackOfMemoryIsBadAlloc) {
    EXPECT_THROW(OSFile::RaiseError(ERROR_NOT_ENOUGH_MEMORY), std::bad_alloc);
    EXPECT_THROW(OSFile::RaiseError(ERROR_OUTOFMEMORY), std::bad_alloc);
}
#else
INSTANTIATE_TEST_SUITE_P(
    Errnos, ErrnoMapping,
    testing::Values(TErrnoCase{ENOENT, 2, true}, TErrnoCase{ENOTDIR, 3, true},
                    TErrnoCase{ENAMETOOLONG, 3, true}, TErrnoCase{EMFILE, 4, true},
                    TErrnoCase{ENFILE, 4, true}, TErrnoCase{EACCES, 5, true},
                    TErrnoCase{EPERM, 5, true}, TErrnoCase{EROFS, 5, true},
                    TErrnoCase{EISDIR, 5, true}, TErrnoCase{ETXTBSY, 5, true},
                    TErrnoCase{EBADF, 6, true}, TErrnoCase{ENOSPC, 101, true},
                    TErrnoCase{EDQUOT, 101, true}, TErrnoCase{EFBIG, 101, true},
                    // Numbers that equal a table number but mean something else.
                    TErrnoCase{ESRCH, 3, false}, TErrnoCase{EINTR, 4, false},
                    TErrnoCase{EIO, 5, false}, TErrnoCase{ENXIO, 6, false},
                    TErrnoCase{ENETDOWN, 100, false}, TErrnoCase{ENETUNREACH, 101, false},
                    TErrnoCase{ELOOP, ELOOP, false}, TErrnoCase{EPIPE, EPIPE, false}));

TEST(ErrnoMapping, LackOfMemoryIsBadAlloc) {
    EXPECT_THROW(OSFile::RaiseError(ENOMEM), std::bad_alloc);
}
#endif

// A file system object made for a case: returns the name to open.
using TMaker = std::string (*)(const fs::path& Folder);

fs::path WriteFile(const fs::path& Path, std::string_view Bytes) {
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Path;
}

#ifndef _WIN32
// A listening Unix socket at Path; it stays until the test's folder goes.
std::string MakeSocket(const fs::path& Path) {
    const int Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    Path.string().copy(Address.sun_path, sizeof Address.sun_path - 1);
    ::bind(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address);
    ::close(Socket);
    return Path.string();
}
#endif

struct TOpenCase {
    const char* Title;
    TMaker Make;
    int Code;
    bool InTable; // EInOutError with the table's message, or else EGeneralError
};

void PrintTo(const TOpenCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class OpenFailure : public testing::TestWithParam<TOpenCase> {
protected:
    TTempFolder Temp;
};

// Reading: ParseXML fails with the case's error, empties the page and keeps the log.
TEST_P(OpenFailure, Reading) {
    const TOpenCase& Case = GetParam();
    const std::string Name = Case.Make(Temp.Path);
    SAX Engine;
    TMemorySource Earlier("<name>n</name>x");
    Engine.ParseFrom(Earlier);
    const std::string Log = Engine.GetLog();
    try {
        Engine.ParseXML(Name);
        ADD_FAILURE() << "nothing thrown for " << Name;
    } catch (const EInOutError& Error) {
        EXPECT_EQ(Error.ErrorCode, Case.Code);
        EXPECT_EQ(dynamic_cast<const EGeneralError*>(&Error) == nullptr, Case.InTable);
        EXPECT_EQ(Engine.GetString(), "");
        EXPECT_EQ(Engine.GetLog(), Log);
    }
}

const TOpenCase ReadCases[] = {
    {"MissingFile", [](const fs::path& F) { return (F / "none.xml").string(); }, 2, true},
    {"MissingFolder", [](const fs::path& F) { return (F / "no" / "none.xml").string(); }, 3, true},
    {"Folder", [](const fs::path& F) { return F.string(); }, 5, true},
    {"PathThroughAFile",
     [](const fs::path& F) { return (WriteFile(F / "plain.xml", "<x>") / "inner.xml").string(); },
     3, true},
#ifdef _WIN32
    // A name that is no UTF-8, or that a NUL byte would cut short, is no valid name.
    {"NotUtf8", [](const fs::path& F) { return (F / "none").string() + "\xe4.xml"; }, 1113, false},
    {"NulInName", [](const fs::path& F) { return (F / "in.xml").string() + std::string(1, '\0'); },
     123, false},
#else
    // Links need a privilege on Windows, and Wine and Windows number a part that is too long
    // differently.
    {"DanglingLink",
     [](const fs::path& F) {
         fs::create_symlink(F / "gone.xml", F / "link.xml");
         return (F / "link.xml").string();
     },
     2, true},
    {"NameTooLong", [](const fs::path& F) { return (F / std::string(300, 'n')).string(); }, 3,
     true},
    // ENXIO, 6 on this system, is no "Invalid file handle".
    {"Socket", [](const fs::path& F) { return MakeSocket(F / "socket"); }, ENXIO, false},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, OpenFailure, testing::ValuesIn(ReadCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

class CreateFailure : public OpenFailure {};

// Creating, as the window's Save does: the same numbers, a missing folder included.
TEST_P(CreateFailure, Creating) {
    const TOpenCase& Case = GetParam();
    const std::string Name = Case.Make(Temp.Path);
    try {
        TOutputFile File(Name);
        ADD_FAILURE() << "nothing thrown for " << Name;
    } catch (const EInOutError& Error) {
        EXPECT_EQ(Error.ErrorCode, Case.Code);
        EXPECT_EQ(dynamic_cast<const EGeneralError*>(&Error) == nullptr, Case.InTable);
    }
}

const TOpenCase CreateCases[] = {
    {"MissingFolder", [](const fs::path& F) { return (F / "no" / "page.html").string(); }, 3, true},
    {"Folder", [](const fs::path& F) { return F.string(); }, 5, true},
    {"PathThroughAFile",
     [](const fs::path& F) { return (WriteFile(F / "plain.xml", "<x>") / "page.html").string(); },
     3, true},
#ifndef _WIN32
    {"DanglingLinkIntoMissingFolder",
     [](const fs::path& F) {
         fs::create_symlink(F / "no" / "page.html", F / "link.html");
         return (F / "link.html").string();
     },
     3, true},
    {"NameTooLong", [](const fs::path& F) { return (F / std::string(300, 'n')).string(); }, 3,
     true},
    {"Socket", [](const fs::path& F) { return MakeSocket(F / "socket"); }, ENXIO, false},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, CreateFailure, testing::ValuesIn(CreateCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

class OpenInput : public testing::Test {
protected:
    fs::path Write(const fs::path& Name, std::string_view Bytes) {
        return WriteFile(Folder / Name, Bytes);
    }

    TTempFolder Temp;
    const fs::path Folder = Temp.Path;
};

#ifndef _WIN32
TEST_F(OpenInput, NoPermission) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const fs::path File = Write("secret.xml", "<x>");
    fs::permissions(File, fs::perms::none);
    SAX Engine;
    try {
        Engine.ParseXML(File.string());
        ADD_FAILURE() << "nothing thrown";
    } catch (const EInOutError& Error) {
        EXPECT_EQ(Error.ErrorCode, 5);
    }
}

// A read that fails with EIO: this process's own memory, read from address 0.
TEST_F(OpenInput, FailingReadIsAGeneralError) {
    SAX Engine;
    try {
        Engine.ParseXML("/proc/self/mem");
        ADD_FAILURE() << "nothing thrown";
    } catch (const EGeneralError& Error) {
        EXPECT_EQ(Error.ErrorCode, EIO);
        EXPECT_STREQ(Error.what(), "Unknown Run-Time error : 005");
    }
    // What was appended before the read stays.
    EXPECT_EQ(Engine.GetString(), PageHead);
    EXPECT_EQ(Engine.GetLog(), "Start of document\r\n");
}

// A read interrupted by a signal is tried again: the reader waits on an empty pipe, is
// interrupted again and again, and then gets the bytes.
TEST_F(OpenInput, InterruptedReadIsRetried) {
    struct sigaction Action {
    }, Old{};
    Action.sa_handler = [](int) {};
    ::sigaction(SIGUSR1, &Action, &Old); // no SA_RESTART: a blocked read returns EINTR
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    const pthread_t Reader = ::pthread_self();
    std::thread Writer([&] {
        for (int I = 0; I < 20; ++I) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::pthread_kill(Reader, SIGUSR1);
        }
        const std::string Input = "<name>late</name>x";
        EXPECT_EQ(::write(Pipe[1], Input.data(), Input.size()), static_cast<ssize_t>(Input.size()));
        ::close(Pipe[1]);
    });
    TFileSource Source(Pipe[0], true);
    SAX Engine;
    EXPECT_NO_THROW(Engine.ParseFrom(Source));
    Writer.join();
    ::sigaction(SIGUSR1, &Old, nullptr);
    EXPECT_EQ(Engine.GetString(), PageHead + Lines({"   <td>", "late", "   </td>"}) + PageFoot);
}

#endif

// How many files this process has open.
long OpenCount() {
#ifdef _WIN32
    DWORD Count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &Count);
    return static_cast<long>(Count);
#else
    return static_cast<long>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
#endif
}

TEST_F(OpenInput, FailuresLeaveNoFileOpen) {
    const long Before = OpenCount();
    for (int I = 0; I < 50; ++I) {
        SAX Engine;
        EXPECT_THROW(Engine.ParseXML(Folder.string()), EInOutError);
    }
    EXPECT_EQ(OpenCount(), Before);
}

// What the window's progress counts against: the size of the file that is open.
TEST_F(OpenInput, SizeOfTheOpenFile) {
    for (const std::string_view Bytes : {std::string_view(), std::string_view("<x>12345</x>")}) {
        const TFileSource Source(Write("list.xml", Bytes).string());
        EXPECT_EQ(OSFile::FileSize(Source.Handle()), Bytes.size());
    }
}

#ifndef _WIN32
// The open file's own size, also once another file has taken its name; a pipe has none to tell.
TEST_F(OpenInput, SizeIsTheOpenFilesNotTheNames) {
    const fs::path Name = Write("list.xml", "<x>12345</x>");
    const TFileSource Source(Name.string());
    fs::rename(Name, Folder / "old.xml");
    Write("list.xml", "<x>");
    EXPECT_EQ(OSFile::FileSize(Source.Handle()), 12u);
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    ASSERT_EQ(::write(Pipe[1], "<x>", 3), 3);
    EXPECT_EQ(OSFile::FileSize(Pipe[0]), 0u);
    ::close(Pipe[0]);
    ::close(Pipe[1]);
}

TEST_F(OpenInput, LongPathIsUsedWhole) {
    // More than 255 bytes in all, every part within the system's limit.
    fs::path Deep = Folder;
    for (int I = 0; I < 6; ++I)
        Deep /= std::string(60, static_cast<char>('a' + I));
    fs::create_directories(Deep);
    const fs::path File = Deep / "list.xml";
    std::ofstream(File, std::ios::binary) << "<name>deep</name>x";
    ASSERT_GT(File.string().size(), 255u);
    SAX Engine;
    Engine.ParseXML(File.string());
    EXPECT_EQ(Engine.GetString(), PageHead + Lines({"   <td>", "deep", "   </td>"}) + PageFoot);
}

#else
// More than the 259 characters that Windows allows a path without the prefix \\?\, which the
// test needs to make the folders, and which the converter adds itself.
TEST_F(OpenInput, LongPathIsUsedWhole) {
    std::wstring Deep = L"\\\\?\\" + fs::absolute(Folder).wstring();
    std::string Name = Utf8Name(fs::absolute(Folder));
    for (int I = 0; I < 6; ++I) {
        Deep += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + I));
        Name += "\\" + std::string(60, static_cast<char>('a' + I));
        ASSERT_TRUE(::CreateDirectoryW(Deep.c_str(), nullptr)) << ::GetLastError();
    }
    Deep += L"\\list.xml";
    Name += "\\list.xml";
    { std::ofstream(fs::path(Deep), std::ios::binary) << "<name>deep</name>x"; }
    ASSERT_GT(Name.size(), 259u);
    SAX Engine;
    Engine.ParseXML(Name);
    EXPECT_EQ(Engine.GetString(), PageHead + Lines({"   <td>", "deep", "   </td>"}) + PageFoot);
    // remove_all takes no such path: the folders go one by one, deepest first.
    ::DeleteFileW(Deep.c_str());
    for (int I = 0; I < 6; ++I) {
        Deep.resize(Deep.rfind(L'\\'));
        ::RemoveDirectoryW(Deep.c_str());
    }
}

// Held open by another handle that shares nothing: Windows' sharing violation, 32, is "Access
// denied".
TEST_F(OpenInput, FileInUseIsAccessDenied) {
    const fs::path File = Write("held.xml", "<x>");
    const HANDLE Held =
        ::CreateFileW(File.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(Held, INVALID_HANDLE_VALUE);
    SAX Engine;
    try {
        Engine.ParseXML(Utf8Name(File));
        ADD_FAILURE() << "nothing thrown";
    } catch (const EInOutError& Error) {
        EXPECT_EQ(dynamic_cast<const EGeneralError*>(&Error), nullptr);
        EXPECT_EQ(Error.ErrorCode, 5);
        EXPECT_STREQ(Error.what(), "Access denied");
    }
    ::CloseHandle(Held);
    EXPECT_NO_THROW(Engine.ParseXML(Utf8Name(File)));
}
#endif

TEST_F(OpenInput, NonAsciiNameOpensThatFile) {
    Write(PathOf("lehrer-\xc3\xa4\xe2\x82\xac.xml"), "<name>utf8</name>x");
    Write("lehrer-.xml", "<name>wrong</name>x");
    SAX Engine;
    Engine.ParseXML(Utf8Name(Folder / PathOf("lehrer-\xc3\xa4\xe2\x82\xac.xml")));
    EXPECT_EQ(Engine.GetString(), PageHead + Lines({"   <td>", "utf8", "   </td>"}) + PageFoot);
}

} // namespace
