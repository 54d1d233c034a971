// File failures: the error table, how this system's errors map onto it, and file names.
#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A run-time error code with the exact message and the exception type it must raise.
struct TMessageCase {
    int Code;
    const char* Message;
    bool InOut; // EInOutError, or else EGeneralError
};

class ErrorTable : public testing::TestWithParam<TMessageCase> {};

// The handler that is entered shows which type was thrown, and InOut must agree with it; the code
// and message are compared in both.
TEST_P(ErrorTable, RaisesTypeWithMessage) {
    const TMessageCase& Case = GetParam();
    try {
        RaiseInOutError(Case.Code);
        // Reached only if RaiseInOutError returned, which it must not do for any code in the
        // table.
        FAIL() << "nothing thrown";
    } catch (const EInOutError& Error) {
        EXPECT_TRUE(Case.InOut);
        EXPECT_EQ(Error.ErrorCode, Case.Code);
        EXPECT_STREQ(Error.what(), Case.Message);
    } catch (const EGeneralError& Error) {
        EXPECT_FALSE(Case.InOut);
        EXPECT_EQ(Error.ErrorCode, Case.Code);
        EXPECT_STREQ(Error.what(), Case.Message);
    }
}

// Codes without a message of their own raise EGeneralError with the number padded to three digits:
// 7 becomes "007", while 1234 is shown whole. 104 is such a code although its neighbours 103 and
// 105 have messages.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorTable,
    testing::Values(
        TMessageCase{2, "File not found", true}, TMessageCase{3, "Invalid filename", true},
        TMessageCase{4, "Too many open files", true}, TMessageCase{5, "Access denied", true},
        TMessageCase{6, "Invalid file handle", true},
        TMessageCase{100, "Read past end of file", true}, TMessageCase{101, "Disk Full", true},
        TMessageCase{102, "File not assigned", true}, TMessageCase{103, "File not open", true},
        TMessageCase{105, "File not open for output", true},
        TMessageCase{106, "Invalid input", true},
        TMessageCase{7, "Unknown Run-Time error : 007", false},
        TMessageCase{104, "Unknown Run-Time error : 104", false},
        TMessageCase{1234, "Unknown Run-Time error : 1234", false}));

// An errno value of this system and the code its exception must carry.
struct TErrnoCase {
    int Errno;
    int Code;
    bool InOut;
};

class ErrnoMapping : public testing::TestWithParam<TErrnoCase> {};

// Only type and code are compared here; the messages belong to ErrorTable.
TEST_P(ErrnoMapping, MatchesWhatWindowsReports) {
    const TErrnoCase& Case = GetParam();
    try {
        RaiseOSError(Case.Errno);
    } catch (const EInOutError& Error) {
        EXPECT_TRUE(Case.InOut);
        EXPECT_EQ(Error.ErrorCode, Case.Code);
        // Leaves the test at once, so that the failure after the handlers is reached only when
        // nothing was thrown.
        return;
    } catch (const EGeneralError& Error) {
        EXPECT_FALSE(Case.InOut);
        EXPECT_EQ(Error.ErrorCode, Case.Code);
        return;
    }
    FAIL() << "nothing thrown";
}

// Several errno values share one code, such as ENOTDIR and ENAMETOOLONG for 3. One without a
// counterpart keeps its own number and raises EGeneralError, as ELOOP does.
INSTANTIATE_TEST_SUITE_P(Errnos, ErrnoMapping,
                         testing::Values(TErrnoCase{ENOENT, 2, true}, TErrnoCase{ENOTDIR, 3, true},
                                         TErrnoCase{ENAMETOOLONG, 3, true},
                                         TErrnoCase{EMFILE, 4, true}, TErrnoCase{ENFILE, 4, true},
                                         TErrnoCase{EACCES, 5, true}, TErrnoCase{EPERM, 5, true},
                                         TErrnoCase{EROFS, 5, true}, TErrnoCase{EISDIR, 5, true},
                                         TErrnoCase{EBADF, 6, true}, TErrnoCase{ENOSPC, 101, true},
                                         // EIO is 5 here, but it is no "Access denied".
                                         TErrnoCase{EIO, EIO, false},
                                         TErrnoCase{ELOOP, ELOOP, false}));

class OpenInput : public testing::Test {
protected:
    // The stream is a temporary, so the file is closed, with its bytes written out, before the
    // path is returned.
    fs::path Write(const fs::path& Name, std::string_view Bytes) {
        fs::path Path = Folder / Name;
        std::ofstream(Path, std::ios::binary) << Bytes;
        return Path;
    }

    // The code ParseXML fails with; also checks that the page is emptied and the log kept.
    int FailureCode(const std::string& FName) {
        SAX Engine;
        // A successful conversion first, so that there is a page to be emptied and a log to be
        // kept when the next one fails.
        TMemorySource Earlier("<name>n</name>x");
        Engine.ParseFrom(Earlier);
        const std::string Log = Engine.GetLog();
        try {
            Engine.ParseXML(FName);
        } catch (const EInOutError& Error) {
            EXPECT_EQ(Engine.GetString(), "");
            EXPECT_EQ(Engine.GetLog(), Log);
            return Error.ErrorCode;
        }
        // FAIL() would return without a value, which a function returning int cannot do.
        ADD_FAILURE() << "no EInOutError for " << FName;
        return 0;
    }

    // Must be declared before Folder, which is initialized from it; members are initialized in the
    // order of their declaration.
    TTempFolder Temp;
    const fs::path Folder = Temp.Path;
};

TEST_F(OpenInput, MissingFile) {
    EXPECT_EQ(FailureCode((Folder / "none.xml").string()), 2);
}

TEST_F(OpenInput, FolderIsAccessDenied) {
    EXPECT_EQ(FailureCode(Folder.string()), 5);
}

// Uses a plain file as if it were a folder, the ENOTDIR case, which must give 3 and not the 2 of a
// missing file.
TEST_F(OpenInput, PathThroughAFile) {
    const fs::path File = Write("plain.xml", "<x>");
    EXPECT_EQ(FailureCode((File / "inner.xml").string()), 3);
}

// 300 bytes in a single part of the path are more than the usual limit of 255, so this is the
// ENAMETOOLONG case.
TEST_F(OpenInput, NameTooLong) {
    EXPECT_EQ(FailureCode((Folder / std::string(300, 'n')).string()), 3);
}

TEST_F(OpenInput, NoPermission) {
    // Removing the permissions does not stop root from reading, so the expected failure would not
    // come.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const fs::path File = Write("secret.xml", "<x>");
    fs::permissions(File, fs::perms::none);
    EXPECT_EQ(FailureCode(File.string()), 5);
}

TEST_F(OpenInput, FailuresLeaveNoFileOpen) {
    const auto OpenCount = [] {
        // Listing the folder opens a descriptor of its own, but it does so in both counts and
        // cancels out.
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto Before = OpenCount();
    // Repeated so that a descriptor left open by each failure would show as 50 more.
    for (int I = 0; I < 50; ++I) {
        SAX Engine;
        EXPECT_THROW(Engine.ParseXML(Folder.string()), EInOutError);
    }
    EXPECT_EQ(OpenCount(), Before);
}

TEST_F(OpenInput, LongPathIsUsedWhole) {
    // More than 255 bytes in all, every part within the system's limit.
    fs::path Deep = Folder;
    // Six parts of 60 bytes, "aaa..." to "fff...", add 366 bytes with their separators, while each
    // part stays far below 255.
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

// The second file has the name that is left when the non-ASCII bytes are dropped. The text in the
// page tells which one was opened: "utf8" or "wrong".
TEST_F(OpenInput, NonAsciiNameOpensThatFile) {
    Write("lehrer-\xc3\xa4\xe2\x82\xac.xml", "<name>utf8</name>x");
    Write("lehrer-.xml", "<name>wrong</name>x");
    SAX Engine;
    Engine.ParseXML((Folder / "lehrer-\xc3\xa4\xe2\x82\xac.xml").string());
    EXPECT_EQ(Engine.GetString(), PageHead + Lines({"   <td>", "utf8", "   </td>"}) + PageFoot);
}

} // namespace
