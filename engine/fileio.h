// File access for the converter and its programs: the error types that file failures raise,
// the sources the input is read from, and a plain output file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// An input/output failure, numbered as the error table numbers it ("File not found", ...).
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int Code);
    int ErrorCode;
};

// Any failure whose number has no entry in the error table.
class EGeneralError : public std::runtime_error {
public:
    explicit EGeneralError(int Code);
    int ErrorCode;
};

// The fixed message of a table number, or "Unknown Run-Time error : NNN" for any other.
std::string InOutErrorMessage(int Code);

// Throws EInOutError for a table number and EGeneralError for any other.
[[noreturn]] void RaiseInOutError(int Code);

// Throws the error a Windows user would see for this system's errno value.
[[noreturn]] void RaiseOSError(int Errno);

// Where the input bytes come from. Read fills up to Size bytes and returns how many it stored;
// 0 means the input has ended. A failure throws.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual std::size_t Read(char* Buffer, std::size_t Size) = 0;
};

// A file opened for reading by name; closed when the object goes.
class TFileSource final : public TByteSource {
public:
    explicit TFileSource(const std::string& FName);
    ~TFileSource() override;
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;
    std::size_t Read(char* Buffer, std::size_t Size) override;

private:
    std::FILE* File;
};

// A file created (or emptied) for writing by name, or an open stream, closed at the end only
// when Owns. Failures throw; "Disk Full" for a full disk.
class TOutputFile {
public:
    explicit TOutputFile(const std::string& FName);
    TOutputFile(std::FILE* Stream, bool Owns);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    void Write(std::string_view Bytes);
    // Flushes and, for a file opened by name, closes it; throws when that fails.
    void Close();

private:
    std::FILE* File;
    bool Owned;
};
