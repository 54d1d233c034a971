// The input as the scanners see it: one byte at a time, with a byte 26 standing for the end, and
// scans that gather the bytes up to a stop byte without copying them.
#pragma once

#include "filesource.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr char EndOfInputChar = 26;

// The stop bytes of a scan, with byte 26 among them: marked in a table by byte value, and listed
// for the search that compares many bytes at once.
struct TStopTable {
    std::array<bool, 256> Marked{};
    std::array<char, 4> Bytes{};
    std::size_t Count = 0;

    constexpr bool IsMarked(char Ch) const { return Marked[static_cast<unsigned char>(Ch)]; }
};

constexpr TStopTable StopTable(std::string_view StopBytes) {
    TStopTable Table;
    Table.Marked[static_cast<unsigned char>(EndOfInputChar)] = true;
    Table.Bytes[Table.Count++] = EndOfInputChar;
    for (char Ch : StopBytes) {
        Table.Marked[static_cast<unsigned char>(Ch)] = true;
        Table.Bytes.at(Table.Count++) = Ch; // more than three stop bytes do not compile
    }
    return Table;
}

class TInputFile;

// A text a scan returned: the input's own bytes, valid until the next read of the input. A debug
// build checks that rule whenever the text is looked at; a release build keeps the bare view.
class TScannedText {
public:
    TScannedText() = default;

    std::string_view View() const {
        assert(Fresh() && "a scanned text is used after the next read of the input");
        return Text;
    }

private:
    friend class TInputFile;
#ifdef NDEBUG
    TScannedText(std::string_view Text, const TInputFile&) : Text(Text) {}
#else
    TScannedText(std::string_view Text, const TInputFile& From);
    bool Fresh() const;
    const std::uint64_t* Reads = nullptr;
    std::uint64_t Made = 0;
#endif
    std::string_view Text;
};

#ifdef NDEBUG
static_assert(sizeof(TScannedText) == sizeof(std::string_view), "no cost in a release build");
#endif

// What a scan gathered, and the last byte it read.
struct TScan {
    TScannedText Text;
    char Last;
};

// Bytes are taken from the source in blocks, so a read is a pointer step almost always.
class TInputFile {
public:
    void Assign(TByteSource& Source);
    void Close() noexcept;

    // True when no unread byte remains.
    bool AtEnd() {
        CountRead();
        return Pos == End && !Refill();
    }

    // Consumes and returns the next byte; at the end returns 26 and consumes nothing.
    char ReadChar() { return AtEnd() ? EndOfInputChar : *Pos++; }

    // True when no byte remains or the next unread byte is 26.
    bool Eof() { return AtEnd() || *Pos == EndOfInputChar; }

    // How many bytes of the source have been consumed.
    std::uint64_t Offset() const noexcept {
        return Delivered - static_cast<std::uint64_t>(End - Pos);
    }

    // The scanners' common loop: reads a byte, then, while Eof() is false and the byte read is
    // not a stop byte, keeps it and reads the next. A stop byte is consumed and not kept, and so
    // is the byte whose reading left the input at its end.
    template <const TStopTable& Stops>
    TScan ReadUntil();

    // ReadUntil, with Head, the byte ReadChar has just returned, at the front of the text.
    template <const TStopTable& Stops>
    TScan ReadOnUntil(char Head);

    // Consumes what ReadUntil would, without gathering it.
    template <const TStopTable& Stops>
    void SkipUntil();

    // Bytes kept elsewhere, held to the same rule as a scanned text.
    TScannedText Hold(std::string_view Bytes) const { return {Bytes, *this}; }

private:
    friend class TScannedText;

    // Every operation that may move or refill the block counts as a read, whether it does or not,
    // so that a text kept too long is caught also when the input comes in one piece.
    void CountRead() noexcept {
#ifndef NDEBUG
        ++Reads;
#endif
    }

    template <const TStopTable& Stops>
    bool TakeStopFirst(char& First);
    // The first byte at or after At that is a stop byte or 26; the sentinel at End bounds it.
    static const char* FindStop(const TStopTable& Stops, const char* At);
    // The scan of the current block's rest, when a stop byte lies in it; else null. Consumes
    // nothing when it returns null.
    const char* ScanBlock(const TStopTable& Stops, const char*& Kept);
    // Any scan or skip, also one that crosses block ends.
    TScan ReadAcross(const TStopTable& Stops);
    TScan ReadOnAcross(const TStopTable& Stops, char Head);
    void SkipAcross(const TStopTable& Stops);
    bool Refill();

    TByteSource* Source = nullptr;
    std::unique_ptr<char[]> Buffer;
    const char* Pos = nullptr;
    char* End = nullptr; // a byte 26 is stored here as a sentinel
    bool Ended = false;
    std::uint64_t Delivered = 0; // bytes the source has given
    std::string Spill;
    std::string Joined; // Head and a scan that crossed a block end
#ifndef NDEBUG
    std::uint64_t Reads = 0;
#endif
};

#ifndef NDEBUG
inline TScannedText::TScannedText(std::string_view Text, const TInputFile& From)
    : Reads(&From.Reads), Made(From.Reads), Text(Text) {}

inline bool TScannedText::Fresh() const {
    return !Reads || *Reads == Made;
}
#endif

inline const char* TInputFile::FindStop(const TStopTable& Stops, const char* At) {
#if defined(__SSE2__)
    // Sixteen bytes at a time; the block is padded so that a load at the sentinel stays inside.
    for (;; At += 16) {
        const __m128i Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
        __m128i Hits = _mm_cmpeq_epi8(Block, _mm_set1_epi8(Stops.Bytes[0]));
        for (std::size_t I = 1; I < Stops.Count; ++I)
            Hits = _mm_or_si128(Hits, _mm_cmpeq_epi8(Block, _mm_set1_epi8(Stops.Bytes[I])));
        if (const auto Mask = static_cast<unsigned>(_mm_movemask_epi8(Hits)))
            return At + std::countr_zero(Mask);
    }
#else
    while (!Stops.IsMarked(*At))
        ++At;
    return At;
#endif
}

// The byte after the first one is where a stop can end the scan: the first is data even when
// it is 26. A stop byte ends it and is consumed (Kept points at it); a 26 ends it unread, and the
// byte before it was read but is not kept (Kept points at that byte).
inline const char* TInputFile::ScanBlock(const TStopTable& Stops, const char*& Kept) {
    const char* At = FindStop(Stops, Pos + 1);
    if (At == End) return nullptr;
    Kept = At;
    if (*At == EndOfInputChar)
        --Kept;
    else
        ++At;
    const char* First = Pos;
    Pos = At;
    return First;
}

// A stop byte first ends the scan at once, and is consumed; a 26 first is data.
template <const TStopTable& Stops>
bool TInputFile::TakeStopFirst(char& First) {
    First = *Pos;
    if (First == EndOfInputChar || !Stops.IsMarked(First)) return false;
    ++Pos;
    return true;
}

template <const TStopTable& Stops>
TScan TInputFile::ReadUntil() {
    CountRead();
    if (Pos != End) [[likely]] {
        char First;
        if (TakeStopFirst<Stops>(First)) return {Hold({}), First};
        const char* Kept;
        if (const char* Start = ScanBlock(Stops, Kept)) [[likely]]
            return {Hold({Start, static_cast<std::size_t>(Kept - Start)}), *Kept};
    }
    return ReadAcross(Stops);
}

// Within a block, the byte ReadChar returned lies just before the scan's first byte.
template <const TStopTable& Stops>
TScan TInputFile::ReadOnUntil(char Head) {
    CountRead();
    if (Pos != End) [[likely]] {
        assert(Pos > Buffer.get() && Pos[-1] == Head);
        char First;
        if (TakeStopFirst<Stops>(First)) return {Hold({Pos - 2, 1}), First};
        const char* Kept;
        if (const char* Start = ScanBlock(Stops, Kept)) [[likely]]
            return {Hold({Start - 1, static_cast<std::size_t>(Kept - Start) + 1}), *Kept};
    }
    return ReadOnAcross(Stops, Head);
}

template <const TStopTable& Stops>
void TInputFile::SkipUntil() {
    CountRead();
    if (Pos != End) [[likely]] {
        char First;
        if (TakeStopFirst<Stops>(First)) return;
        const char* Kept;
        if (ScanBlock(Stops, Kept)) [[likely]]
            return;
    }
    SkipAcross(Stops);
}
