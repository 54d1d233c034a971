/*
 * Converts between the pane's UTF-8 bytes and Qt's UTF-16 strings, and maps counts of UTF-16 units
 * back to byte offsets. Decoding goes through Qt, with line-end characters swapped one for one
 * when the text is for display. Text from outside takes a hand-written encoder that fills a buffer
 * sized for the worst case, so it checks no room as it writes. Nothing is kept between calls.
 */
#include "panestrings.h"

#include "utf16blocks.h"

#include <QStringDecoder>

#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

QString FromPaneBytes(std::string_view Bytes) {
    // Stateless makes each call complete in itself: a sequence cut off at the end of Bytes is
    // decoded as an error, not held back for a next call.
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return Decoder(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
}

QString DisplayText(std::string_view Bytes) {
    QString Shown = FromPaneBytes(Bytes);
    for (QChar& Ch : Shown) {
        if (Ch == u'\n')
            Ch = QChar::LineSeparator;
        else if (Ch == u'\r')
            Ch = QChar(0x240D);
    }
    return Shown;
}

bool Joins(char32_t Point) {
    switch (QChar::category(Point)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    // Points that join but that the categories above do not all cover. Each is judged without its
    // neighbours, so in a run of U+1F1E6 to U+1F1FF even the first one joins.
    return Point == 0x200C || Point == 0x200D || (Point >= 0xFE00 && Point <= 0xFE0F) ||
           (Point >= 0x1160 && Point <= 0x11FF) || (Point >= 0xD7B0 && Point <= 0xD7FF) ||
           (Point >= 0x1F3FB && Point <= 0x1F3FF) || (Point >= 0x1F1E6 && Point <= 0x1F1FF) ||
           (Point >= 0xE0000 && Point <= 0xE01EF);
}

std::size_t BytesOfUnits(std::string_view Bytes, std::size_t From, int Utf16) {
    std::size_t At = From;
    for (int Units = 0; At < Bytes.size() && Units < Utf16;) {
        // A lead byte of 0xF0 or more starts a surrogate pair. A count that ends inside a pair
        // goes past it: one unit from a four-byte character gives From + 4.
        Units += static_cast<unsigned char>(Bytes[At]) >= 0xF0 ? 2 : 1;
        At = CharacterAt(Bytes, At + 1);
    }
    return At;
}

int Utf16Length(std::string_view Bytes) {
    return static_cast<int>(Utf16Units(Bytes));
}

std::string FromOutside(const QString& Pasted) {
    std::string Bytes(MostBytesFromOutside(Pasted.size()), '\0');
    // The inner call fills the buffer before resize cuts it to the length written.
    Bytes.resize(FromOutside(Pasted, Bytes.data()));
    return Bytes;
}

std::size_t FromOutside(QStringView Pasted, char* Out) {
    const char16_t* In = Pasted.utf16();
    const char16_t* const End = In + Pasted.size();
    char* To = Out;
    const auto LineEnd = [&] {
        *To++ = '\r';
        *To++ = '\n';
    };
    while (In != End) {
#ifdef __SSE2__
        // Eight units at a time while they are ASCII, up to the first CR or LF among them. The
        // eight bytes are stored whole: the room left holds three for each unit still to come.
        if (End - In >= 8) {
            const __m128i Units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In));
            const __m128i Wide = _mm_and_si128(Units, _mm_set1_epi16(static_cast<short>(0xFF80)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(Wide, _mm_setzero_si128())) == 0xFFFF) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(To), _mm_packus_epi16(Units, Units));
                const __m128i Ends = _mm_or_si128(_mm_cmpeq_epi16(Units, _mm_set1_epi16('\r')),
                                                  _mm_cmpeq_epi16(Units, _mm_set1_epi16('\n')));
                const auto Found = static_cast<unsigned>(_mm_movemask_epi8(Ends));
                // The mask has two bits for each unit: a first CR at unit 3 sets bits 6 and 7, so
                // 6 / 2 = 3 units are plain. To moves by three, and later writes replace the other
                // bytes stored.
                const int Plain = Found == 0 ? 8 : std::countr_zero(Found) / 2;
                In += Plain;
                To += Plain;
                if (Plain == 8) continue;
            }
        }
#endif
        const char16_t Unit = *In++;
        if (Unit == u'\r') {
            // CR LF is taken as one line end, or it would come out as two.
            if (In != End && *In == u'\n') ++In;
            LineEnd();
        } else if (Unit == u'\n' || Unit == QChar::LineSeparator ||
                   Unit == QChar::ParagraphSeparator) {
            LineEnd();
        } else if (Unit < 0x80) {
            *To++ = static_cast<char>(Unit);
        } else if (Unit < 0x800) {
            *To++ = static_cast<char>(0xC0 | (Unit >> 6));
            *To++ = static_cast<char>(0x80 | (Unit & 0x3F));
        } else if (QChar::isHighSurrogate(Unit) && In != End && QChar::isLowSurrogate(*In)) {
            // D83D DE00 becomes U+1F600, written as F0 9F 98 80.
            const char32_t Point = QChar::surrogateToUcs4(Unit, *In++);
            *To++ = static_cast<char>(0xF0 | (Point >> 18));
            *To++ = static_cast<char>(0x80 | ((Point >> 12) & 0x3F));
            *To++ = static_cast<char>(0x80 | ((Point >> 6) & 0x3F));
            *To++ = static_cast<char>(0x80 | (Point & 0x3F));
        } else if (QChar::isSurrogate(Unit)) {
            *To++ = '?';
        } else {
            *To++ = static_cast<char>(0xE0 | (Unit >> 12));
            *To++ = static_cast<char>(0x80 | ((Unit >> 6) & 0x3F));
            *To++ = static_cast<char>(0x80 | (Unit & 0x3F));
        }
    }
    return static_cast<std::size_t>(To - Out);
}
