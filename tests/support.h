// Shared helpers of the engine tests: in-memory byte sources, a door to the converter's
// internal scanners and handlers, and a comparison of texts that says where they part.
#pragma once

#include "saxunit.h"
#include "teachers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// Hands out Bytes in pieces of at most Chunk bytes, so that reads cross block boundaries.
// The bytes are not copied: they must outlive the source.
class TMemorySource : public TByteSource {
public:
    explicit TMemorySource(std::string_view Bytes, std::size_t Chunk = SIZE_MAX)
        : Bytes(Bytes), Chunk(Chunk) {}
    std::size_t Read(char* Buffer, std::size_t Size) override {
        const std::size_t Count = std::min({Size, Chunk, Bytes.size() - Done});
        std::memcpy(Buffer, Bytes.data() + Done, Count);
        Done += Count;
        return Count;
    }

private:
    std::string_view Bytes;
    std::size_t Chunk;
    std::size_t Done = 0;
};

// Serves its bytes, then fails the next read as a broken disk would.
class TFailingSource : public TByteSource {
public:
    explicit TFailingSource(std::string_view Bytes) : Bytes(Bytes) {}
    std::size_t Read(char* Buffer, std::size_t Size) override {
        if (Served) throw EInOutError(TInOutCode::AccessDenied);
        Served = true;
        const std::size_t Count = std::min(Size, Bytes.size());
        std::memcpy(Buffer, Bytes.data(), Count);
        return Count;
    }

private:
    std::string Bytes;
    bool Served = false;
};

// Runs the converter's internal operations on given input.
class SAXTest {
public:
    explicit SAXTest(std::string_view Input, std::size_t Chunk = SIZE_MAX) : Source(Input, Chunk) {
        Engine.F_XML.Assign(Source);
    }

    std::string ReadToLess() { return std::string(Engine.ReadToLess().View()); }
    std::string ReadToGreater() { return std::string(Engine.ReadToGreater().View()); }
    std::string ReadAWord(bool& EndOfTag, bool& EndOfNode) {
        return std::string(Engine.ReadAWord(EndOfTag, EndOfNode).View());
    }
    // A start tag's name: its first byte, then the word after it.
    std::string ReadAName(bool& EndOfTag, bool& EndOfNode) {
        const char Head = Engine.ReadForwardACharacter();
        return std::string(Engine.ReadAName(Head, EndOfTag, EndOfNode).View());
    }
    void ReadAttributesTo(TAttributeList& List, bool& EndOfNode) {
        Engine.ReadAttributesTo(List, EndOfNode);
    }
    // The scanners' own results, held to the rule that they last until the next read.
    TScannedText ScanToLess() { return Engine.ReadToLess(); }
    TScannedText ScanAWord(bool& EndOfTag, bool& EndOfNode) {
        return Engine.ReadAWord(EndOfTag, EndOfNode);
    }
    void SkipToLess() { Engine.F_XML.SkipUntil<SAX::LessStop>(); }
    void SkipToGreater() { Engine.SkipToGreater(); }
    char ReadChar() { return Engine.F_XML.ReadChar(); }
    bool Eof() { return Engine.F_XML.Eof(); }

    void AddString(std::string_view FS) { Engine.AddString(FS); }
    static std::string_view GetAttributeValue(const TAttributeList& List, std::string_view Name) {
        return SAX::GetAttributeValue(List, Name);
    }

    bool AtEnd() { return Engine.F_XML.AtEnd(); }

    // The bytes not consumed yet.
    std::string Rest() {
        std::string Bytes;
        while (!Engine.F_XML.AtEnd())
            Bytes += Engine.F_XML.ReadChar();
        return Bytes;
    }
    const SAX& Converter() const { return Engine; }

private:
    TMemorySource Source;
    SAX Engine;
};

struct TConversion {
    std::string Html;
    std::string Log;
};

inline TConversion Convert(std::string_view Bytes, std::size_t Chunk = SIZE_MAX) {
    TMemorySource Source(Bytes, Chunk);
    SAX Engine;
    Engine.ParseFrom(Source);
    return {Engine.GetString(), Engine.GetLog()};
}

// A new empty folder, removed with everything in it when the object goes.
class TTempFolder {
public:
    TTempFolder() {
        std::random_device Random;
        const std::filesystem::path Temp = std::filesystem::temp_directory_path();
        for (int Tries = 0; Path.empty(); ++Tries) {
            if (Tries == 100) throw std::runtime_error("cannot create a temporary folder");
            const std::filesystem::path Candidate = Temp / ("xmlsax-" + std::to_string(Random()));
            std::error_code Failed;
            if (std::filesystem::create_directory(Candidate, Failed)) Path = Candidate;
        }
        std::filesystem::permissions(Path, std::filesystem::perms::owner_all);
    }
    ~TTempFolder() {
        std::error_code Failed;
        if (std::filesystem::remove_all(Path, Failed) != static_cast<std::uintmax_t>(-1)) return;
        // Windows removes no read-only file: each is made writable first, never through a link.
        namespace fs = std::filesystem;
        for (auto Entry = fs::recursive_directory_iterator(Path, Failed);
             !Failed && Entry != fs::recursive_directory_iterator(); Entry.increment(Failed))
            fs::permissions(Entry->path(), fs::perms::owner_all,
                            fs::perm_options::add | fs::perm_options::nofollow, Failed);
        fs::remove_all(Path, Failed);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    std::filesystem::path Path;
};

// A path as the UTF-8 bytes that the converter takes for a name, on every system.
inline std::string Utf8Name(const std::filesystem::path& Path) {
    const std::u8string Bytes = Path.u8string();
    return {Bytes.begin(), Bytes.end()};
}

// The path that the UTF-8 bytes Name stand for.
inline std::filesystem::path PathOf(std::string_view Name) {
    return std::filesystem::path(std::u8string(Name.begin(), Name.end()));
}

inline std::string ReadFile(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

inline std::string DataFile(const std::string& Name) {
    return std::string(XMLSAX_TEST_DATA) + "/" + Name;
}

// Lines each followed by CR LF, as the converter writes them.
inline std::string Lines(std::initializer_list<std::string_view> Pieces) {
    std::string Text;
    for (std::string_view Piece : Pieces)
        Text.append(Piece).append("\r\n");
    return Text;
}

inline const std::string PageHead =
    Lines({"<html>", " <head>", "  <title>XML SAX parser</title>", "    <style type=\"text/css\">",
           "     tr.gray td {", "       background-color: #BBBBBB;", "     }", "  </style>",
           " </head>", " <body>"});
inline const std::string PageFoot = Lines({" </body>", "</html>"});

// Bytes as a C string literal would spell them, so that control bytes show.
inline std::string Escaped(std::string_view Bytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string Text;
    for (char Ch : Bytes) {
        const auto Byte = static_cast<unsigned char>(Ch);
        if (Ch == '\r') {
            Text += "\\r";
        } else if (Ch == '\n') {
            Text += "\\n";
        } else if (Ch == '\\' || Ch == '"') {
            Text.append(1, '\\').append(1, Ch);
        } else if (Byte < 32 || Byte >= 127) {
            Text.append("\\x").append(1, Hex[Byte >> 4]).append(1, Hex[Byte & 15]);
        } else {
            Text += Ch;
        }
    }
    return Text;
}

// Empty when the texts are equal; otherwise the first offset at which they differ, their sizes,
// and a short stretch of each around that offset. Never the whole texts: they may be huge.
inline std::string ByteDifference(std::string_view Actual, std::string_view Expected) {
    const auto [InActual, InExpected] =
        std::mismatch(Actual.begin(), Actual.end(), Expected.begin(), Expected.end());
    if (InActual == Actual.end() && InExpected == Expected.end()) return {};
    const auto Offset = static_cast<std::size_t>(InActual - Actual.begin());
    const std::size_t From = Offset < 24 ? 0 : Offset - 24;
    const auto Window = [&](std::string_view Text) {
        std::string Shown = From > 0 ? "...\"" : "\"";
        Shown.append(Escaped(Text.substr(From, Offset + 24 - From)));
        Shown.append(Offset + 24 < Text.size() ? "\"..." : "\"");
        return Shown;
    };
    return "differ at offset " + std::to_string(Offset) + " (sizes " +
           std::to_string(Actual.size()) + " and " + std::to_string(Expected.size()) +
           ")\n  actual:   " + Window(Actual) + "\n  expected: " + Window(Expected);
}
