// What the Windows programs share with the engine's calls to Windows: names and texts between
// UTF-8 and the system's wide characters. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace OSFile {

// The UTF-8 Name in wide characters, as the wide-character calls take it: as it stands, or, when
// its full path is longer than the system's limit of 259 characters, that path in the form that
// lifts the limit (OpenableName). Throws the error table's error for a name that is no UTF-8 or
// that holds a NUL byte, which would cut it short.
std::wstring WideName(const std::string& Name);

// The UTF-8 Text in wide characters; throws as WideName does.
std::wstring WideText(const std::string& Text);

// The full path of Name, as the system makes it: relative to the current folder and drive, with
// "." and ".." resolved and every "/" made "\". Throws the error table's error.
std::wstring FullPath(const std::wstring& Name);

// The full path Full as the calls take it: itself, or, from 259 characters on, with the prefix
// \\?\ (\\?\UNC\ for \\server\share), which is taken as it stands and lifts the limit.
std::wstring OpenableName(const std::wstring& Full);

// Wide characters as UTF-8. With Strict, false when Wide holds an unpaired surrogate, which
// UTF-8 cannot spell; otherwise such a unit becomes U+FFFD.
bool ToUtf8(std::wstring_view Wide, std::string& Utf8, bool Strict);

// Throws the error table's error for GetLastError().
[[noreturn]] void RaiseLastError();

} // namespace OSFile
