// File access for the converter and its programs: the error types that file failures raise,
// the buffered input file the scanners read, and a plain output file.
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

inline constexpr char EndOfInputChar = 26;

// The stop bytes of a scan, marked in a table by byte value; byte 26 is marked in every table.
using TStopTable = std::array<bool, 256>;

constexpr TStopTable StopTable(std::string_view StopBytes) {
    TStopTable Table{};
    Table[static_cast<unsigned char>(EndOfInputChar)] = true;
    for (char Ch : StopBytes)
        Table[static_cast<unsigned char>(Ch)] = true;
    return Table;
}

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
    // not a stop byte, keeps it and reads the next. Returns the bytes kept; Last is the last
    // byte read. A stop byte is consumed and not kept, and so is the byte whose reading left the
    // input at its end. The result is valid until the next read. With Keep false nothing is
    // gathered across blocks and the result is meaningless, for scans whose text is discarded.
    template <const TStopTable& Stops>
    std::string_view ReadUntil(char& Last, bool Keep = true);

private:
    bool Refill();

    TByteSource* Source = nullptr;
    std::unique_ptr<char[]> Buffer;
    const char* Pos = nullptr;
    char* End = nullptr; // a byte 26 is stored here as a sentinel
    bool Ended = false;
    std::string Spill;
};

// Each byte after the first is looked at once: the scan ends before a byte 26 (the byte before
// it was the last read, with the input then at its end) or at a stop byte (read last). Within one
// block the result is a view of the block itself; bytes from earlier blocks are kept in Spill.
template <const TStopTable& Stops>
std::string_view TInputFile::ReadUntil(char& Last, bool Keep) {
    const auto IsMarked = [](char Ch) { return Stops[static_cast<unsigned char>(Ch)]; };
    Spill.clear();
    if (AtEnd()) {
        Last = EndOfInputChar;
        return {};
    }
    // The first byte is data even when it is 26.
    const char* First = Pos;
    Last = *Pos++;
    if (Last != EndOfInputChar && IsMarked(Last)) return {};
    // A local cursor: stores through char pointers could alias the member.
    const char* At = Pos;
    for (;;) {
        // clang-format off
        while (!IsMarked(*At)) [[likely]]
            ++At;
        // clang-format on
        if (At != End) break;
        // The block's last byte is kept only if a byte other than 26 follows it.
        Last = End[-1];
        if (Keep) Spill.append(First, static_cast<std::size_t>(End - 1 - First));
        Pos = At;
        if (!Refill() || *Pos == EndOfInputChar) return Spill;
        if (Keep) Spill.push_back(Last);
        First = At = Pos;
    }
    const char* Kept = At - 1; // when a 26 is next, the byte before it is read but not kept
    if (*At != EndOfInputChar) Kept = At++;
    Pos = At;
    Last = *Kept;
    const std::string_view InBlock(First, static_cast<std::size_t>(Kept - First));
    if (Spill.empty()) return InBlock;
    Spill.append(InBlock);
    return Spill;
}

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
