// The engine's calls to the operating system for files, in one place so that another system needs
// another implementation only: osfile_posix.cpp for POSIX systems, where every call that a signal
// can interrupt is tried again, and osfile_win.cpp for Windows, where names are UTF-8 and the
// error numbers are Windows' own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace OSFile {

#ifdef _WIN32
// An open file of the operating system: a Windows HANDLE, spelled as the pointer it is, so that
// this header needs no <windows.h>.
using THandle = void*;
#else
// An open file of the operating system: a POSIX file descriptor.
using THandle = int;
#endif

// Opens an existing file for reading. A folder is refused, as a system that cannot open
// folders as files would; a missing folder on the way is "Invalid filename", a missing file in
// a folder that exists "File not found". Throws the error table's error.
THandle OpenForReading(const std::string& Name);

// Creates a file for writing, or empties it if it exists; a missing folder on the way is
// "Invalid filename". Throws the error table's error.
THandle Create(const std::string& Name);

// ---- Writing over a file. These return 0 or the system's error number, and do not throw.

// Opens the file Name that exists for writing, without changing it, as a redirect would before it
// empties it; Missing(Number) when there is no such file. Without Follow, a name that is a
// symbolic link, or anything but a regular file, is refused as a file the user may not write.
int OpenExisting(const std::string& Name, THandle& File, bool Follow = true) noexcept;
// Makes the file Name, which must be new, and opens it for writing: Exists(Number) when there is
// a file or a symbolic link of that name, which is never followed.
int MakeNew(const std::string& Name, THandle& File) noexcept;
// The name a new file for Name would be made under: Name itself, or where the symbolic links that
// Name already is lead.
std::string WhereMade(const std::string& Name);
// Whether the folder that would hold a new file Name exists.
bool FolderExists(const std::string& Name) noexcept;
// Whether File is a file on a disk, which can be written over, emptied and shortened; a device, a
// pipe, a socket or a terminal is not.
bool IsRegularFile(THandle File) noexcept;
// A spool: a file of no name, or of a hidden name that goes when it is closed, in the folder of
// the file Name, open for reading and writing. Nameable tells whether NameSpool can name it.
int OpenSpool(const std::string& Name, THandle& Spool, bool& Nameable) noexcept;
// Gives a nameable spool the name Name, which must be new: Exists(Number) when Name appeared
// meanwhile, and Unsupported where the system cannot name it after all.
int NameSpool(THandle Spool, const std::string& Name) noexcept;
// Makes a new hidden file in the folder of the file Name, open for writing, and gives its name.
int MakeHidden(const std::string& Name, THandle& File, std::string& Hidden) noexcept;
// Gives the file From the name To, which must be new: Exists(Number) when To appeared meanwhile.
int RenameNew(const std::string& From, const std::string& To) noexcept;
// Waits until the disk holds what was written to File; with Metadata, also what makes it a file
// (for a file just made). 0 for what is no file or disk (a pipe, a terminal, /dev/null).
int Sync(THandle File, bool Metadata) noexcept;
// Waits until the disk holds the entries of the folder of the file Name.
int SyncFolderOf(const std::string& Name) noexcept;
// Copies the first Size bytes of From to To at its position; with Release, each part copied is
// given back to the file system, so that the copy needs little more room than From holds.
int CopyData(THandle From, THandle To, std::uint64_t Size, bool Release) noexcept;
// Whether CopyData with Release can give back File's room as it copies it.
bool CanGiveBack(THandle File) noexcept;
// Cuts File, or grows it with zeros, to Size bytes.
int Truncate(THandle File, std::uint64_t Size) noexcept;
// Makes sure that File can hold Size bytes, without changing what it holds: NoRoom(Number) when
// the file system has not the room. 0 also where the system cannot tell.
int Reserve(THandle File, const std::string& Name, std::uint64_t Size) noexcept;
// Removes the file Name.
int Remove(const std::string& Name) noexcept;

bool Missing(int Number) noexcept;
bool Exists(int Number) noexcept;
bool NoRoom(int Number) noexcept;
inline constexpr int Unsupported = -1;

// Reads up to Size bytes into Buffer; 0 at the end. Throws the error table's error.
std::size_t Read(THandle File, char* Buffer, std::size_t Size);

// Reads up to Size bytes from the byte Offset of a file on a disk; 0 at the end. Any thread may
// call it, also while others read the same file; where Read goes on afterwards is not kept
// (Windows moves it). Throws the error table's error.
std::size_t ReadAt(THandle File, std::uint64_t Offset, char* Buffer, std::size_t Size);

// Where the next Read of File starts; false where the system cannot tell.
bool Position(THandle File, std::uint64_t& Offset) noexcept;

// The size in bytes of File when it is a file on a disk, as IsRegularFile tells; 0 for a pipe, a
// device or a terminal, and where the system cannot tell.
std::uint64_t FileSize(THandle File) noexcept;

// Writes all Size bytes, continuing after short writes. Returns 0, or the system's error number,
// with Stored (when given) set to the bytes written before it; it does not throw, so that any
// thread may call it.
int WriteAll(THandle File, const char* Bytes, std::size_t Size,
             std::size_t* Stored = nullptr) noexcept;

// Closes the file. Returns 0, or the system's error number (a delayed write can fail here).
int Close(THandle File) noexcept;

// While one lives, a signal that asks the program to end (SIGTERM, SIGINT, SIGHUP) waits: it is
// raised again when the last one goes, so that a write it would cut short ends first. One thread
// at a time; Windows has no such signals for a file's copy to wait for.
class THeldSignals {
public:
#ifdef _WIN32
    THeldSignals() noexcept = default;
    ~THeldSignals() = default;
#else
    THeldSignals() noexcept;
    ~THeldSignals();
#endif
    THeldSignals(const THeldSignals&) = delete;
    THeldSignals& operator=(const THeldSignals&) = delete;
};

// Throws the error that the error table gives for this system's error number (errno, or on
// Windows GetLastError's, mapped by MapWindowsError); for a lack of memory, what operator new
// does (the new-handler, then std::bad_alloc).
[[noreturn]] void RaiseError(int Number);

} // namespace OSFile
