// The handlers: the only code that knows the teachers vocabulary and the HTML page it becomes.
// They keep no state; each call appends fixed lines, so nesting is never checked.
#include "saxunit.h"

#include <array>
#include <initializer_list>

namespace {

// Lines joined, each with its CR LF, when the program is built: a tag appends them as one piece.
struct TLines {
    std::array<char, 128> Bytes{};
    std::size_t Size = 0;

    std::string_view View() const { return {Bytes.data(), Size}; }
};

consteval TLines Lines(std::initializer_list<std::string_view> Pieces) {
    TLines Joined;
    for (std::string_view Piece : Pieces) {
        for (char Ch : Piece)
            Joined.Bytes.at(Joined.Size++) = Ch; // lines too long for the room do not compile
        Joined.Bytes.at(Joined.Size++) = '\r';
        Joined.Bytes.at(Joined.Size++) = '\n';
    }
    return Joined;
}

} // namespace

// What an element's tags append. An executive's row (attribute "executive" exactly "true")
// starts with ExecutiveStart where the element has one.
struct TElementRule {
    std::string_view Name;
    TLines Start;
    TLines End;
    TLines ExecutiveStart;
};

namespace {

// The teachers vocabulary, one element a line; names are compared exactly, case included.
constexpr TElementRule Vocabulary[] = {
    // name, start tag, end tag, start tag of an executive
    {"example",
     Lines({" <table border=\"1\" cellpadding=\"0\" cellspacing=\"0\">",
            "  <tr><td>ETR id</td><td>Name</td><td>E-mail</td></tr>"}),
     Lines({" </table>"}),
     {}},
    {"teacher", Lines({"  <tr>"}), Lines({"  </tr>"}), Lines({"  <tr class=\"gray\">"})},
    {"etrid", Lines({"   <td>"}), Lines({"   </td>"}), {}},
    {"name", Lines({"   <td>"}), Lines({"   </td>"}), {}},
    {"email", Lines({"   <td>"}), Lines({"   </td>"}), {}},
};

const TElementRule* Find(std::string_view EName) {
    for (const TElementRule& Rule : Vocabulary)
        if (EName == Rule.Name) return &Rule;
    return nullptr;
}

} // namespace

TElementName SAX::ClassifyElement(std::string_view EName) {
    return {EName, Find(EName)};
}

void SAX::StartDocument() {
    AddString("<html>");
    AddString(" <head>");
    AddString("  <title>XML SAX parser</title>");
    AddString("    <style type=\"text/css\">");
    AddString("     tr.gray td {");
    AddString("       background-color: #BBBBBB;");
    AddString("     }");
    AddString("  </style>");
    AddString(" </head>");
    AddString(" <body>");
}

void SAX::EndDocument() {
    AddString(" </body>");
    AddString("</html>");
}

void SAX::StartElement(const TElementName& EName, const TAttributeList& Attr_List) {
    const TElementRule* Rule = EName.Rule;
    if (!Rule) return;
    if (Rule->ExecutiveStart.Size > 0 && Attr_List.Count > 0 &&
        GetAttributeValue(Attr_List, "executive") == "true")
        HtmlOut->Append(Rule->ExecutiveStart.View());
    else
        HtmlOut->Append(Rule->Start.View());
}

void SAX::EndElement(const TElementName& EName) {
    if (EName.Rule) HtmlOut->Append(EName.Rule->End.View());
}

// Character data goes out as it came: no escaping, no entity decoding, no indentation.
void SAX::FindCharacters(std::string_view Value) {
    AddString(Value);
}
