#include "saxunit.h"

#include "passwatch.h"

#include <algorithm>

namespace {

// Trimming drops the space and every control byte; 127 and up stay.
bool IsTrimmed(char Ch) {
    return static_cast<unsigned char>(Ch) <= 32;
}

std::string_view Trim(std::string_view S) {
    std::size_t First = 0;
    std::size_t Last = S.size();
    while (First < Last && IsTrimmed(S[First]))
        ++First;
    while (Last > First && IsTrimmed(S[Last - 1]))
        --Last;
    return S.substr(First, Last - First);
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

// The one-thread conversion's watch, which stops no pass.
struct TEveryPass {
    static constexpr bool Stop(std::uint64_t /*Offset*/) noexcept { return false; }
};

// Closes the input however the conversion is left.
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

// A "/" anywhere in a tag closes the element; the rest of the tag goes unread. The skip may
// read a new block, so the word is kept apart from the input first.
TScannedText SAX::CloseElement(const TScannedText& S, bool& EndOfTag) {
    Word.assign(S.View());
    SkipToGreater();
    EndOfTag = true;
    return F_XML.Hold(Word);
}

void SAX::ReadAttributesTo(TAttributeList& Att_List, bool& EndOfNode) {
    bool EndOfTag = false;
    do {
        const TScannedText Scanned = ReadAWord(EndOfTag, EndOfNode);
        LogOut->Append("att: ");
        AddLog(Scanned.View());
        // A slot keeps a copy of its word; words past the last slot are logged but not kept.
        TAttribute Spare;
        TAttribute* Slot = &Spare;
        std::string_view S = Scanned.View();
        if (Att_List.Count < AttributeCapacity) {
            S = AttributeWords[static_cast<std::size_t>(Att_List.Count)].assign(S);
            Slot = &Att_List.Item[static_cast<std::size_t>(Att_List.Count++)];
        }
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

template <class TWatch>
bool SAX::Passes(TWatch& Watch) {
    TAttributeList Att_List;
    bool EndOfTag = false;
    bool EndOfNode = false;
    // Each pass starts just after a "<" and ends just after the next one. Nothing else is
    // carried from one pass to the next: each writes what it reads before reading it.
    while (!F_XML.Eof()) {
        if (Watch.Stop(F_XML.Offset())) [[unlikely]]
            return false;
        const char S = ReadForwardACharacter();
        if (S == '/') { // </name
            AddLog("End of an element");
            EndElement(ClassifyElement(ReadAWord(EndOfTag, EndOfNode).View()));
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
            } else if (Kind == '[') { // <![ : the section, "CDATA[" on, goes out as character data
                AddLog("CDATA (<![CDATA[...]]>)");
                const std::string_view Section = ReadCDataSection().View();
                if (!Section.empty()) FindCharacters(Section);
            } else {
                AddLog("Unknown special node!");
                SkipToGreater();
            }
        } else { // <name : S is the name's first character
            AddLog("Start of an element (s contains the first character!)");
            std::string_view Name = ReadAName(S, EndOfTag, EndOfNode).View();
            Att_List.Count = 0;
            if (!EndOfTag) {
                Name = EName.assign(Name); // the attributes are read after it
                ReadAttributesTo(Att_List, EndOfNode);
            }
            const TElementName Element = ClassifyElement(Name);
            StartElement(Element, Att_List);
            if (EndOfNode) EndElement(Element);
        }
        if (const std::string_view Characters = Trim(ReadToLess().View()); !Characters.empty())
            FindCharacters(Characters);
    }
    return true;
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
    F_XML.SkipUntil<LessStop>(); // whatever precedes the first "<" leaves no trace

    TEveryPass Every;
    Passes(Every);

    EndDocument();
    AddLog("End of document");
    HtmlOut->Flush();
    LogOut->Flush();
}

bool SAX::ParseChunk(TByteSource& Source, bool First, TPassWatch& Watch) {
    F_XML.Assign(Source);
    TCloser Closer{F_XML};
    if (First) {
        StartDocument();
        AddLog("Start of document");
    }
    F_XML.SkipUntil<LessStop>();
    if (!Passes(Watch)) return false;
    EndDocument();
    AddLog("End of document");
    return true;
}
