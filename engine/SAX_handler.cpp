// The handlers: the only code that knows the teachers vocabulary and the HTML page it becomes.
// They keep no state; each call appends fixed lines, so nesting is never checked.
#include "saxunit.h"

namespace {

bool IsCell(std::string_view EName) {
    return EName == "etrid" || EName == "name" || EName == "email";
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
    if (EName == "example") {
        AddString(" <table border=\"1\" cellpadding=\"0\" cellspacing=\"0\">");
        AddString("  <tr><td>ETR id</td><td>Name</td><td>E-mail</td></tr>");
    } else if (EName == "teacher") {
        // Only the exact value "true" marks an executive.
        const bool Executive =
            Attr_List.Count > 0 && GetAttributeValue(Attr_List, "executive") == "true";
        AddString(Executive ? "  <tr class=\"gray\">" : "  <tr>");
    } else if (IsCell(EName)) {
        AddString("   <td>");
    }
}

void SAX::EndElement(std::string_view EName) {
    if (EName == "example")
        AddString(" </table>");
    else if (EName == "teacher")
        AddString("  </tr>");
    else if (IsCell(EName))
        AddString("   </td>");
}

// Character data goes out as it came: no escaping, no entity decoding, no indentation.
void SAX::FindCharacters(std::string_view Value) {
    AddString(Value);
}
