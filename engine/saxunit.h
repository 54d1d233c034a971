// The converter: one SAX object reads one XML file of teachers and builds an HTML page of them
// and a trace log of what its scanner recognised.
#pragma once

#include "errors.h" // what a conversion throws, for its callers
#include "filesource.h"
#include "input.h"
#include "text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One attribute of a start tag, as cut from its attribute word: views of the word, which the
// converter keeps until the slot is filled again.
struct TAttribute {
    std::string_view Name;
    std::string_view Value;
};

inline constexpr std::int32_t AttributeCapacity = 100;

// Slot k (counted from 1) is element k - 1.
using TAttributeArray = std::array<TAttribute, AttributeCapacity>;

// Slots 1 to Count hold the attributes of one start tag in reading order; slots above Count
// may still hold pairs of an earlier tag and are never read.
struct TAttributeList {
    std::int32_t Count = 0;
    TAttributeArray Item;
};

// The vocabulary's entry for an element, known to the handlers alone.
struct TElementRule;

// Where a part of a chunked conversion stops (chunked.h).
class TPassWatch;

// A tag's name together with the vocabulary's entry for it (null for any other name), looked up
// once per tag and handed to both handlers of a self-closing one.
struct TElementName {
    std::string_view Text;
    const TElementRule* Rule = nullptr;
};

class SAX {
public:
    // Converts the file FName. The HTML text starts afresh; the log is appended to.
    // Opening or reading failures throw EInOutError or EGeneralError.
    void ParseXML(const std::string& FName);
    // The same conversion on bytes from any source.
    void ParseFrom(TByteSource& Source);
    // A part of a chunked conversion: Source starts at the part's nominal start, and the part's
    // first pass starts after the first "<" there. First gives the page head; the page foot
    // follows when the document ends before Watch stops a pass, and then the result is true.
    // Nothing is flushed.
    bool ParseChunk(TByteSource& Source, bool First, TPassWatch& Watch);
    // Sends the HTML text and the log to other sinks than the object's own texts, as they are
    // built; a null sink sends that text back to the object's own. A conversion ends with all
    // of both handed on (each sink flushed). The sinks must outlive the conversions.
    void StreamTo(TTextSink* Html, TTextSink* LogSink) noexcept {
        HtmlOut = Html ? Html : &ParsedStr;
        LogOut = LogSink ? LogSink : &Log;
    }

    // Copies of the object's own texts: what went to another sink is not among them.
    std::string GetString() const { return std::string(ParsedStr.View()); }
    std::string GetLog() const { return std::string(Log.View()); }
    // The same texts without a copy; valid until the object changes.
    std::string_view StringView() const noexcept { return ParsedStr.View(); }
    std::string_view LogView() const noexcept { return Log.View(); }

private:
    friend class SAXTest;

    // Inline, so that a constant line is copied with its length known.
    void AddString(std::string_view FS) { HtmlOut->AppendLine(FS); }
    void AddLog(std::string_view FS) { LogOut->AppendLine(FS); }
    void SetString(std::string_view FS) { ParsedStr.Assign(FS); }
    static std::string_view GetAttributeValue(const TAttributeList& Attr_List,
                                              std::string_view AName);

    // Scanners. A text they return stays valid until the next read of the input.
    char ReadForwardACharacter() { return F_XML.ReadChar(); }
    TScannedText ReadToLess() { return F_XML.ReadUntil<LessStop>().Text; }
    TScannedText ReadToGreater() { return F_XML.ReadUntil<GreaterStop>().Text; }
    // ReadToGreater with its result discarded, without gathering it.
    void SkipToGreater() { F_XML.SkipUntil<GreaterStop>(); }
    TScannedText ReadAWord(bool& EndOfTag, bool& EndOfNode) {
        return EndWord(F_XML.ReadUntil<WordStop>(), EndOfTag, EndOfNode);
    }
    // Head followed by ReadAWord, Head being the byte read just before: a start tag's name.
    TScannedText ReadAName(char Head, bool& EndOfTag, bool& EndOfNode) {
        return EndWord(F_XML.ReadOnUntil<WordStop>(Head), EndOfTag, EndOfNode);
    }
    // The last byte read decides, also when the input ended first.
    TScannedText EndWord(const TScan& Scan, bool& EndOfTag, bool& EndOfNode) {
        EndOfNode = Scan.Last == '/';
        if (EndOfNode) [[unlikely]]
            return CloseElement(Scan.Text, EndOfTag);
        EndOfTag = Scan.Last == '>';
        return Scan.Text;
    }
    TScannedText CloseElement(const TScannedText& S, bool& EndOfTag);
    TScannedText ReadCDataSection() { return F_XML.Hold({}); }
    void ReadAttributesTo(TAttributeList& Att_List, bool& EndOfNode);
    // The passes from the one that starts here until the document ends (true) or Watch stops
    // one before it starts (false).
    template <class TWatch>
    bool Passes(TWatch& Watch);

    // Handlers: the only code that knows the input vocabulary and the HTML it becomes.
    static TElementName ClassifyElement(std::string_view EName);
    void StartDocument();
    void EndDocument();
    void StartElement(const TElementName& EName, const TAttributeList& Attr_List);
    void EndElement(const TElementName& EName);
    void FindCharacters(std::string_view Value);

    // The scans' stop bytes. Only the space separates words: tab, CR and LF belong to them.
    static constexpr TStopTable LessStop = StopTable("<");
    static constexpr TStopTable GreaterStop = StopTable(">");
    static constexpr TStopTable WordStop = StopTable("> /");

    TText ParsedStr;
    TText Log;
    TInputFile F_XML;
    TTextSink* HtmlOut = &ParsedStr;
    TTextSink* LogOut = &Log;
    std::string Word;  // a word that must outlive the read that follows it
    std::string EName; // a start tag's name, kept while its attributes are read
    // The attribute word of each slot, which the slot's name and value are views of.
    std::array<std::string, AttributeCapacity> AttributeWords;
};
