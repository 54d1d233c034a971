// The converter: one SAX object reads one XML file of teachers and builds an HTML page of them
// and a trace log of what its scanner recognised.
#pragma once

#include "fileio.h"
#include "text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One attribute of a start tag, as cut from its attribute word.
struct TAttribute {
    std::string Name;
    std::string Value;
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

class SAX {
public:
    // Converts the file FName. The HTML text starts afresh; the log is appended to.
    // Opening or reading failures throw EInOutError or EGeneralError.
    void ParseXML(const std::string& FName);
    // The same conversion on bytes from any source.
    void ParseFrom(TByteSource& Source);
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

    void AddString(std::string_view FS) { HtmlOut->AppendLine(FS); }
    void AddLog(std::string_view FS) { LogOut->AppendLine(FS); }
    void SetString(std::string_view FS) { ParsedStr.Assign(FS); }
    static std::string_view GetAttributeValue(const TAttributeList& Attr_List,
                                              std::string_view AName);

    // Scanners. A text they return stays valid until the next read of the input.
    char ReadForwardACharacter() { return F_XML.ReadChar(); }
    std::string_view ReadToLess();
    std::string_view ReadToGreater();
    void SkipToGreater();
    std::string_view ReadAWord(bool& EndOfTag, bool& EndOfNode);
    std::string_view ReadCDataSection() { return {}; }
    void ReadAttributesTo(TAttributeList& Att_List, bool& EndOfNode);

    // Handlers: the only code that knows the input vocabulary and the HTML it becomes.
    void StartDocument();
    void EndDocument();
    void StartElement(std::string_view EName, const TAttributeList& Attr_List);
    void EndElement(std::string_view EName);
    void FindCharacters(std::string_view Value);

    TText ParsedStr;
    TText Log;
    TInputFile F_XML;
    TTextSink* HtmlOut = &ParsedStr;
    TTextSink* LogOut = &Log;
    std::string Word; // a word that must outlive the read that follows it
};
