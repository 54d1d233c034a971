#include "panetext.h"

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool IsContinuation(unsigned char Byte) {
    return (Byte & 0xC0) == 0x80;
}

constexpr std::uint64_t Ones = 0x0101010101010101;
constexpr std::uint64_t HighBits = 0x80 * Ones;

// The high bit of each byte of Word (which has no high bit set) that equals Byte.
std::uint64_t BytesEqual(std::uint64_t Word, unsigned char Byte) {
    const std::uint64_t Differs = Word ^ (Byte * Ones);
    return ~(Differs + 0x7F * Ones) & HighBits;
}

#ifdef __SSE2__
// Whether the sixteen bytes at In are ASCII without a byte 0, the common case; if so, Block holds
// them and Lfs has a bit set for each LF among them.
bool PlainSixteen(const char* In, __m128i& Block, unsigned& Lfs) {
    Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In));
    const __m128i Zero = _mm_cmpeq_epi8(Block, _mm_setzero_si128());
    if (_mm_movemask_epi8(_mm_or_si128(Block, Zero)) != 0) return false;
    Lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(Block, _mm_set1_epi8('\n'))));
    return true;
}
#endif

} // namespace

std::size_t ValidSequence(std::string_view Bytes) {
    const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Bytes[I]); };
    const unsigned char Lead = Byte(0);
    std::size_t Length = 0;
    unsigned char Low = 0x80, High = 0xBF; // allowed range of the second byte
    if (Lead < 0x80) return 1;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        if (Lead == 0xE0) Low = 0xA0;  // overlong below
        if (Lead == 0xED) High = 0x9F; // surrogates above
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        if (Lead == 0xF0) Low = 0x90;
        if (Lead == 0xF4) High = 0x8F; // past U+10FFFF above
    } else {
        return 0;
    }
    if (Length > Bytes.size() || Byte(1) < Low || Byte(1) > High) return 0;
    for (std::size_t I = 2; I < Length; ++I)
        if (!IsContinuation(Byte(I))) return 0;
    return Length;
}

bool EndsAPart(std::string_view Bytes) noexcept {
    return !Bytes.empty() && static_cast<unsigned char>(Bytes.back()) < 0x80 &&
           Bytes.back() != '\r';
}

std::size_t ToPaneText(std::string_view Bytes, char* Out, std::vector<std::size_t>& LineStarts) {
    bool Cut = false;
    std::size_t Length = ToPanePart(Bytes, Out, LineStarts, 0, Cut);
    // Cut at a byte 0, the text loses its line end too.
    if (!Cut) {
        Out[Length++] = '\r';
        Out[Length++] = '\n';
        LineStarts.push_back(Length);
    }
    return Length;
}

std::size_t ToPanePart(std::string_view Bytes, char* Out, std::vector<std::size_t>& LineStarts,
                       std::size_t Base, bool& Cut) {
    const char* In = Bytes.data();
    const char* const End = In + Bytes.size();
    char* To = Out;
    // A LF just written ends a line when a CR was written before it.
    const auto NoteLineEnd = [&](const char* Lf) {
        if (Lf != Out && Lf[-1] == '\r')
            LineStarts.push_back(Base + static_cast<std::size_t>(Lf + 1 - Out));
    };
    Cut = false;
    while (In != End) {
        // Sixteen or eight ASCII bytes without a byte 0 at a time, the common case; only their
        // LFs are looked at one by one. In place, before the first byte that shrank, nothing moves.
#ifdef __SSE2__
        __m128i Block;
        unsigned Lfs = 0;
        if (End - In >= 16 && PlainSixteen(In, Block, Lfs)) {
            if (To != In) _mm_storeu_si128(reinterpret_cast<__m128i*>(To), Block);
            for (; Lfs != 0; Lfs &= Lfs - 1)
                NoteLineEnd(To + std::countr_zero(Lfs));
            In += 16;
            To += 16;
            continue;
        }
#endif
        if (End - In >= 8) {
            std::uint64_t Word;
            std::memcpy(&Word, In, 8);
            if ((Word & HighBits) == 0 && BytesEqual(Word, 0) == 0) {
                if (To != In) std::memcpy(To, &Word, 8);
                for (std::uint64_t Lf = BytesEqual(Word, '\n'); Lf != 0; Lf &= Lf - 1)
                    NoteLineEnd(To + std::countr_zero(Lf) / 8);
                In += 8;
                To += 8;
                continue;
            }
        }
        const auto Byte = static_cast<unsigned char>(*In);
        if (Byte == 0) {
            Cut = true;
            break;
        }
        if (Byte < 0x80) {
            *To = *In++;
            if (Byte == '\n') NoteLineEnd(To);
            ++To;
        } else if (const std::size_t Length =
                       ValidSequence({In, static_cast<std::size_t>(End - In)})) {
            std::memmove(To, In, Length);
            In += Length;
            To += Length;
        } else {
            *To++ = '?';
            ++In;
            while (In != End && IsContinuation(static_cast<unsigned char>(*In)))
                ++In;
        }
    }
    return static_cast<std::size_t>(To - Out);
}

bool IsPaneText(std::string_view Bytes, std::vector<std::size_t>& LineStarts) {
    const char* const Begin = Bytes.data();
    const char* const End = Begin + Bytes.size();
    const auto NoteLineEnd = [&](const char* Lf) {
        if (Lf != Begin && Lf[-1] == '\r')
            LineStarts.push_back(static_cast<std::size_t>(Lf + 1 - Begin));
    };
    for (const char* In = Begin; In != End;) {
#ifdef __SSE2__
        __m128i Block;
        unsigned Lfs = 0;
        if (End - In >= 16 && PlainSixteen(In, Block, Lfs)) {
            for (; Lfs != 0; Lfs &= Lfs - 1)
                NoteLineEnd(In + std::countr_zero(Lfs));
            In += 16;
            continue;
        }
#endif
        const auto Byte = static_cast<unsigned char>(*In);
        if (Byte == 0) return false;
        if (Byte < 0x80) {
            if (Byte == '\n') NoteLineEnd(In);
            ++In;
        } else if (const std::size_t Length =
                       ValidSequence({In, static_cast<std::size_t>(End - In)})) {
            In += Length;
        } else {
            return false;
        }
    }
    return true;
}
