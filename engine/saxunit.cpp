#include "saxunit.h"

#include <algorithm>

namespace {

// The scans' stop bytes.
constexpr TStopTable Less = StopTable("<");
constexpr TStopTable Greater = StopTable(">");
// Only the space separates words: tab, CR and LF belong to them.
constexpr TStopTable WordEnd = StopTable("> /");

// Trimming drops the space and every control byte; 127 and up stay.
bool IsTrimmed(char Ch) {
    return static_cast<unsigned char>(Ch) <= 32;
}

std::string_view Trim(std::string_view S) {
    auto First = std::find_if_not(S.begin(), S.end(), IsTrimmed);
    auto Last = std::find_if_not(S.rbegin(), std::make_reverse_iterator(First), IsTrimmed);
    return {First, Last.base()};
}

// Count characters of S from the 1-based position Start; a start before the text is taken
// as its beginning, and a count reaching past the end is cut at the end.
std::string_view Copy(std::string_view S, std::ptrdiff_t Start, std::ptrdiff_t Count) {
    const auto Length = static_cast<std::ptrdiff_t>(S.size());
    const std::ptrdiff_t Skip = std::max<std::ptrdiff_t>(Start - 1, 0);
    if (Count > Length || Skip + Count > Length) Count = Length - Skip;
    if (Count <= 0) return {};
    return S.substr(static_cast<std::size_t>(Skip), static_cast<std::size_t>(Count));
}

// The closing half of ParseXML: however it is left, the input is closed.
struct TCloser {
    TInputFile& File;
    ~TCloser() { File.Close(); }
};

} // namespace

std::string_view SAX::GetAttributeValue(const TAttributeList& Attr_List, std::string_view AName) {
    const auto Used = Attr_List.Item.begin() + std::clamp(Attr_List.Count, 0, AttributeCapacity);
    auto Found = std::find_if(Attr_List.Item.begin(), Used,
                              [AName](const TAttribute& A) { return A.Name == AName; });
    return Found == Used ? std::string_view() : std::string_view(Found->Value);
}

std::string_view SAX::ReadToLess() {
    char Last;
    return F_XML.ReadUntil<Less>(Last);
}

std::string_view SAX::ReadToGreater() {
    char Last;
    return F_XML.ReadUntil<Greater>(Last);
}

// ReadToGreater with its result discarded, without gathering it.
void SAX::SkipToGreater() {
    char Last;
    F_XML.ReadUntil<Greater>(Last, false);
}

std::string_view SAX::ReadAWord(bool& EndOfTag, bool& EndOfNode) {
    EndOfNode = false;
    // The last byte read decides, also when the input ended first.
    char Last;
    std::string_view S = F_XML.ReadUntil<WordEnd>(Last);
    if (Last == '/') {
        // A "/" anywhere in a tag closes the element; the rest of the tag goes unread. The
        // skip may read a new block, so the word is kept apart from the input first.
        EndOfNode = true;
        S = Word.assign(S);
        SkipToGreater();
        EndOfTag = true;
    } else {
        EndOfTag = Last == '>';
    }
    return S;
}

void SAX::ReadAttributesTo(TAttributeList& Att_List, bool& EndOfNode) {
    // Words past the last slot are read and logged like the others, but not kept.
    TAttribute Spare;
    bool EndOfTag = false;
    do {
        const std::string_view S = ReadAWord(EndOfTag, EndOfNode);
        LogOut->Append("att: ");
        AddLog(S);
        TAttribute* Slot = &Spare;
        if (Att_List.Count < AttributeCapacity) Slot = &Att_List.Item[Att_List.Count++];
        // Name="Value": the value is cut by position, dropping the "=", the character after it
        // and the last character, whatever they are.
        const std::size_t Equals = S.find('=');
        const auto P = Equals == std::string::npos ? 0 : static_cast<std::ptrdiff_t>(Equals) + 1;
        const auto Length = static_cast<std::ptrdiff_t>(S.size());
        Slot->Name = Copy(S, 1, P - 1);
        AddLog(Slot->Name);
        Slot->Value = Copy(S, P + 2, Length - P - 2);
        AddLog(Slot->Value);
    } while (!F_XML.Eof() && !EndOfTag);
}

void SAX::ParseXML(const std::string& FName) {
    // Emptied before the file is opened too: a file that cannot be opened leaves an empty page.
    SetString({});
    TFileSource Source(FName);
    ParseFrom(Source);
}

void SAX::ParseFrom(TByteSource& Source) {
    SetString({});
    F_XML.Assign(Source);
    TCloser Closer{F_XML};

    StartDocument();
    AddLog("Start of document");
    char Last;
    F_XML.ReadUntil<Less>(Last, false); // whatever precedes the first "<" leaves no trace

    TAttributeList Att_List;
    std::string EName;
    bool EndOfTag = false;
    bool EndOfNode = false;
    // Each pass starts just after a "<" and ends just after the next one.
    while (!F_XML.Eof()) {
        const char S = ReadForwardACharacter();
        if (S == '/') { // </name
            AddLog("End of an element");
            EndElement(ReadAWord(EndOfTag, EndOfNode));
        } else if (S == '?') { // <?
            AddLog("Processing instruction - skip");
            SkipToGreater();
        } else if (S == '!') { // <!
            AddLog("Special node (<!...)");
            const char Kind = ReadForwardACharacter();
            if (Kind == '-') { // <!- : the comment ends at its first ">"
                AddLog("Comment (<!--...-->)");
                SkipToGreater();
            } else if (Kind == 'D') { // <!D
                AddLog("DTD (<!DOCTYPE...>)");
                SkipToGreater();
            } else if (Kind == '[') { // <![ : the section's content is read as character data
                AddLog("CDATA (<![CDATA[...]]>)");
                const std::string_view Section = ReadCDataSection();
                if (!Section.empty()) FindCharacters(Section);
            } else {
                AddLog("Unknown special node!");
                SkipToGreater();
            }
        } else { // <name : S is the name's first character
            AddLog("Start of an element (s contains the first character!)");
            EName.assign(1, S).append(ReadAWord(EndOfTag, EndOfNode));
            Att_List.Count = 0;
            if (!EndOfTag) ReadAttributesTo(Att_List, EndOfNode);
            StartElement(EName, Att_List);
            if (EndOfNode) EndElement(EName);
        }
        if (const std::string_view Characters = Trim(ReadToLess()); !Characters.empty())
            FindCharacters(Characters);
    }

    EndDocument();
    AddLog("End of document");
    HtmlOut->Flush();
    LogOut->Flush();
}
