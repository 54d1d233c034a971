// File access for the converter and its programs: the error types that file failures raise,
// the buffered input file the scanners read, and a plain output file.
#pragma once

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

inline constexpr char EndOfInputChar = 26;

// The input as the scanners see it: one byte at a time, with a byte 26 standing for the end.
// Bytes are taken from the source in blocks, so a read is a pointer step almost always.
class TInputFile {
public:
    void Assign(TByteSource& Source);
    void Close() noexcept;

    // True when no unread byte remains.
    bool AtEnd() { return Pos == End && !Refill(); }

    // Consumes and returns the next byte; at the end returns 26 and consumes nothing.
    char ReadChar() { return AtEnd() ? EndOfInputChar : *Pos++; }

    // True when no byte remains or the next unread byte is 26.
    bool Eof() { return AtEnd() || *Pos == EndOfInputChar; }

    // The scanners' common loop: reads a byte, then, while Eof() is false and the byte read is
    // not a stop byte, appends it to Out (when Out is given) and reads the next. Returns the last
    // byte read: a stop byte is consumed and not appended, and so is the byte whose reading
    // left the input at its end.
    template <class IsStop>
    char ReadUntil(std::string* Out, IsStop Stop);

private:
    bool Refill();

    TByteSource* Source = nullptr;
    std::unique_ptr<char[]> Buffer;
    const char* Pos = nullptr;
    const char* End = nullptr;
    bool Ended = false;
};

template <class IsStop>
char TInputFile::ReadUntil(std::string* Out, IsStop Stop) {
    char Ch = ReadChar();
    for (;;) {
        if (Eof() || Stop(Ch)) return Ch;
        if (Out) Out->push_back(Ch);
        // Pos is inside the buffer here. Take the run of bytes that pass the same two tests
        // while their successor is still in the buffer, in one append.
        const char* Run = Pos;
        while (Run + 1 < End && Run[1] != EndOfInputChar && !Stop(*Run))
            ++Run;
        if (Out) Out->append(Pos, Run);
        Pos = Run;
        Ch = *Pos++;
    }
}

// A file created (or emptied) for writing by name, or an open stream, closed at the end only
// when Owns. FName names the file in error reports. Failures throw; "Disk Full" for a full disk.
class TOutputFile {
public:
    explicit TOutputFile(const std::string& FName);
    TOutputFile(std::FILE* Stream, std::string FName, bool Owns);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    void Write(std::string_view Bytes);
    // Flushes and, for a file opened by name, closes it; throws when that fails.
    void Close();
    const std::string& Name() const noexcept { return FileName; }

private:
    std::FILE* File;
    std::string FileName;
    bool Owned;
};
