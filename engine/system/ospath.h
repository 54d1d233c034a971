// The forms of file names, for every system: the one place that says what the folder of a name is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace OSPath {

// The forms a name is read in. Windows forms have "\" beside "/" as a separator, and roots that
// begin with a drive ("C:\", or "C:" for the drive's current folder) or a share
// ("\\server\share\").
enum class TForms { Posix, Windows };

#ifdef _WIN32
inline constexpr TForms SystemForms = TForms::Windows;
#else
inline constexpr TForms SystemForms = TForms::Posix;
#endif

namespace Detail {

template <class Char>
constexpr bool IsSeparator(Char C, TForms Forms) {
    return C == Char('/') || (Forms == TForms::Windows && C == Char('\\'));
}

// How many characters of Name its root takes: 0 for a name relative to the current folder.
template <class Char>
constexpr std::size_t RootLength(std::basic_string_view<Char> Name, TForms Forms) {
    const std::size_t Size = Name.size();
    if (Size == 0) return 0;
    if (Forms == TForms::Posix) return IsSeparator(Name[0], Forms) ? 1 : 0;
    const Char First = Name[0];
    const bool Letter =
        (First >= Char('A') && First <= Char('Z')) || (First >= Char('a') && First <= Char('z'));
    if (Size >= 2 && Letter && Name[1] == Char(':'))
        return Size > 2 && IsSeparator(Name[2], Forms) ? 3 : 2;
    if (Size >= 2 && IsSeparator(Name[0], Forms) && IsSeparator(Name[1], Forms)) {
        // A share: the server and the share's name, each up to its separator.
        std::size_t At = 2;
        for (int Names = 0; Names < 2; ++Names) {
            while (At < Size && !IsSeparator(Name[At], Forms))
                ++At;
            if (At == Size) return Size;
            ++At;
        }
        return At;
    }
    return IsSeparator(First, Forms) ? 1 : 0;
}

template <class Char>
std::basic_string<Char> FolderOf(std::basic_string_view<Char> Name, TForms Forms) {
    const std::size_t Root = RootLength(Name, Forms);
    std::size_t End = Name.size();
    while (End > Root && IsSeparator(Name[End - 1], Forms))
        --End;
    while (End > Root && !IsSeparator(Name[End - 1], Forms))
        --End;
    while (End > Root && IsSeparator(Name[End - 1], Forms))
        --End;
    if (End == 0) return std::basic_string<Char>(1, Char('.'));
    return std::basic_string<Char>(Name.substr(0, End));
}

} // namespace Detail

// The folder that would hold the file Name, as dirname(1) gives it: what comes before the last
// name in it, the separators at its end and before that name dropped; "." for a name without a
// folder. A root is its own folder and keeps its separator ("/", "C:\"), so that it still names
// the root.
inline std::string FolderOf(std::string_view Name, TForms Forms = SystemForms) {
    return Detail::FolderOf(Name, Forms);
}
inline std::wstring FolderOf(std::wstring_view Name, TForms Forms = SystemForms) {
    return Detail::FolderOf(Name, Forms);
}

} // namespace OSPath
