// The handlers: the only code that knows the teachers vocabulary and the HTML page it becomes.
// They keep no state; each call appends fixed lines, so nesting is never checked.
#include "saxunit.h"

namespace {

enum class TElement { Other, Example, Teacher, Cell };

// The length decides between the few names first: most tags are looked at once per handler.
TElement Classify(std::string_view EName) {
    switch (EName.size()) {
    case 4:
        return EName == "name" ? TElement::Cell : TElement::Other;
    case 5:
        return EName == "etrid" || EName == "email" ? TElement::Cell : TElement::Other;
    case 7:
        return EName == "example"   ? TElement::Example
               : EName == "teacher" ? TElement::Teacher
                                    : TElement::Other;
    default:
        return TElement::Other;
    }
}

} // namespace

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

void SAX::StartElement(std::string_view EName, const TAttributeList& Attr_List) {
    switch (Classify(EName)) {
    case TElement::Example:
        AddString(" <table border=\"1\" cellpadding=\"0\" cellspacing=\"0\">");
        AddString("  <tr><td>ETR id</td><td>Name</td><td>E-mail</td></tr>");
        break;
    case TElement::Teacher: {
        // Only the exact value "true" marks an executive.
        const bool Executive =
            Attr_List.Count > 0 && GetAttributeValue(Attr_List, "executive") == "true";
        AddString(Executive ? "  <tr class=\"gray\">" : "  <tr>");
        break;
    }
    case TElement::Cell:
        AddString("   <td>");
        break;
    case TElement::Other:
        break;
    }
}

void SAX::EndElement(std::string_view EName) {
    switch (Classify(EName)) {
    case TElement::Example:
        AddString(" </table>");
        break;
    case TElement::Teacher:
        AddString("  </tr>");
        break;
    case TElement::Cell:
        AddString("   </td>");
        break;
    case TElement::Other:
        break;
    }
}

// Character data goes out as it came: no escaping, no entity decoding, no indentation.
void SAX::FindCharacters(std::string_view Value) {
    AddString(Value);
}
