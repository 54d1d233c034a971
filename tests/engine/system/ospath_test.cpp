// The folder of a file name, in this system's forms and in Windows', on every system.
#include "ospath.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using OSPath::TForms;

// Forms selects the rules, so that both sets are tested on every system. Folder is the exact
// expected text, with the separators as they were written in Name.
struct TFolderCase {
    TForms Forms;
    const char* Name;
    const char* Folder;
};

// The instantiations below give no name function, so tests are only numbered, and this text is
// what identifies a failing case.
void PrintTo(const TFolderCase& Case, std::ostream* Out) {
    *Out << (Case.Forms == TForms::Windows ? "Windows " : "POSIX ") << '"' << Case.Name << '"';
}

class FolderOf : public testing::TestWithParam<TFolderCase> {};

// Runs each case twice, as narrow and as wide text.
TEST_P(FolderOf, IsWhatComesBeforeTheLastName) {
    const TFolderCase& Case = GetParam();
    EXPECT_EQ(OSPath::FolderOf(std::string(Case.Name), Case.Forms), Case.Folder);
    // The wide names of Windows follow the same rule.
    const std::string Name = Case.Name, Folder = Case.Folder;
    // Widening byte by byte is right only for ASCII, so the names in the tables have to stay
    // ASCII.
    EXPECT_EQ(OSPath::FolderOf(std::wstring(Name.begin(), Name.end()), Case.Forms),
              std::wstring(Folder.begin(), Folder.end()));
}

// Separators at the end do not count as a name: "a/b//" is read as "a/b" and gives "a". A name
// with nothing before it gives ".", but the root is kept, so "/a" gives "/" and so does "/"
// itself.
constexpr TFolderCase PosixCases[] = {
    {TForms::Posix, "a/b", "a"},
    {TForms::Posix, "/a/b/c", "/a/b"},
    {TForms::Posix, "a/b/", "a"},
    {TForms::Posix, "a/b//", "a"},
    {TForms::Posix, "a//b", "a"},
    {TForms::Posix, "a", "."},
    {TForms::Posix, "a/", "."},
    {TForms::Posix, "", "."},
    {TForms::Posix, ".", "."},
    {TForms::Posix, "./a", "."},
    {TForms::Posix, "../a", ".."},
    {TForms::Posix, "/", "/"},
    {TForms::Posix, "//", "/"},
    {TForms::Posix, "/a", "/"},
    {TForms::Posix, "/a/", "/"},
    {TForms::Posix, "//a", "/"},
    // A backslash is a character of a POSIX name, and a colon too.
    {TForms::Posix, "a\\b", "."},
    {TForms::Posix, "d/a\\b", "d"},
    {TForms::Posix, "C:/a", "C:"},
};
INSTANTIATE_TEST_SUITE_P(Posix, FolderOf, testing::ValuesIn(PosixCases));

// Both slashes separate here. A root keeps its separator, as "C:\a" gives "C:\", while "C:a" has
// none and gives "C:". The server and share together are a root too: "\\server\share\a" stops at
// "\\server\share\" and never goes up to the server.
constexpr TFolderCase WindowsCases[] = {
    {TForms::Windows, "C:\\a\\b", "C:\\a"},
    {TForms::Windows, "C:\\a\\b\\", "C:\\a"},
    {TForms::Windows, "C:\\a", "C:\\"},
    {TForms::Windows, "C:\\a\\", "C:\\"},
    {TForms::Windows, "C:\\", "C:\\"},
    {TForms::Windows, "c:/a/b", "c:/a"},
    {TForms::Windows, "C:/a", "C:/"},
    {TForms::Windows, "C:a", "C:"},
    {TForms::Windows, "C:a\\b", "C:a"},
    {TForms::Windows, "C:", "C:"},
    {TForms::Windows, "a\\b", "a"},
    {TForms::Windows, "a/b\\c", "a/b"},
    {TForms::Windows, "a\\\\b", "a"},
    {TForms::Windows, "a", "."},
    {TForms::Windows, "a\\", "."},
    {TForms::Windows, "\\a", "\\"},
    {TForms::Windows, "\\", "\\"},
    {TForms::Windows, "\\\\server\\share\\a\\b", "\\\\server\\share\\a"},
    {TForms::Windows, "\\\\server\\share\\a", "\\\\server\\share\\"},
    {TForms::Windows, "\\\\server\\share\\", "\\\\server\\share\\"},
    {TForms::Windows, "\\\\server\\share", "\\\\server\\share"},
    {TForms::Windows, "\\\\?\\C:\\a\\b", "\\\\?\\C:\\a"},
    {TForms::Windows, "\\\\?\\C:\\a", "\\\\?\\C:\\"},
    // Not a drive: a colon after more than one letter.
    {TForms::Windows, "ab:\\c", "ab:"},
};
INSTANTIATE_TEST_SUITE_P(Windows, FolderOf, testing::ValuesIn(WindowsCases));

// Leaves out the forms argument, so the default for the system is what gets tested.
TEST(FolderOfHere, ReadsTheFormsOfThisSystem) {
#ifdef _WIN32
    EXPECT_EQ(OSPath::FolderOf(std::string("C:\\a\\b")), "C:\\a");
#else
    // Under POSIX rules the backslashes and the colon belong to the name, so the whole text is one
    // name with no folder before it.
    EXPECT_EQ(OSPath::FolderOf(std::string("C:\\a\\b")), ".");
#endif
    // "/" separates in both forms, so this holds on either system.
    EXPECT_EQ(OSPath::FolderOf(std::string("a/b/")), "a");
}

} // namespace
