// The same conversion on expat, for comparison: builds the HTML text and the trace log that
// xml2html builds for a well-formed teachers list, in memory, and writes both out.
//   expat_convert INPUT HTML LOG
#include <expat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Handed to each expat handler as its user data. The handlers for markup call Flush before they
// add lines of their own, which keeps the text in document order.
struct TConverter {
    std::string Html;
    std::string Log;
    std::string Text; // character data since the last markup

    void AddString(std::string_view S) { Html.append(S).append("\r\n"); }
    void AddLog(std::string_view S) { Log.append(S).append("\r\n"); }

    // Character data goes out trimmed, once per stretch between two markup items.
    void Flush() {
        // The cast keeps bytes from 0x80 up, parts of UTF-8 characters, from comparing as negative
        // and being trimmed. A stretch of blanks alone leaves First equal to Last and adds no
        // line.
        std::size_t First = 0, Last = Text.size();
        while (First < Last && static_cast<unsigned char>(Text[First]) <= 32)
            ++First;
        while (Last > First && static_cast<unsigned char>(Text[Last - 1]) <= 32)
            --Last;
        if (First < Last) AddString(std::string_view(Text).substr(First, Last - First));
        Text.clear();
    }
};

// Shared by OnStart and OnEnd, so that each cell opened is also closed.
bool IsCell(std::string_view Name) {
    return Name == "etrid" || Name == "name" || Name == "email";
}

void XMLCALL OnStart(void* Data, const XML_Char* Name, const XML_Char** Attributes) {
    auto& C = *static_cast<TConverter*>(Data);
    C.Flush();
    C.AddLog("Start of an element (s contains the first character!)");
    std::string_view Executive;
    // Names and values alternate up to a null name. An attribute executive="true" logs three
    // lines: the whole pair after "att: ", the name, then the value.
    for (const XML_Char** A = Attributes; *A; A += 2) {
        C.Log.append("att: ").append(A[0]).append("=\"").append(A[1]).append("\"\r\n");
        C.AddLog(A[0]);
        C.AddLog(A[1]);
        if (Executive.empty() && std::strcmp(A[0], "executive") == 0) Executive = A[1];
    }
    const std::string_view E = Name;
    if (E == "example") {
        C.AddString(" <table border=\"1\" cellpadding=\"0\" cellspacing=\"0\">");
        C.AddString("  <tr><td>ETR id</td><td>Name</td><td>E-mail</td></tr>");
    } else if (E == "teacher") {
        // Only the exact value "true" gives a gray row; another value, or no such attribute, gives
        // a plain one.
        C.AddString(Executive == "true" ? "  <tr class=\"gray\">" : "  <tr>");
    } else if (IsCell(E)) {
        C.AddString("   <td>");
    }
}

// Expat calls this for an empty element such as <name/> as well, right after OnStart, so its cell
// still gets both lines.
void XMLCALL OnEnd(void* Data, const XML_Char* Name) {
    auto& C = *static_cast<TConverter*>(Data);
    C.Flush();
    C.AddLog("End of an element");
    const std::string_view E = Name;
    if (E == "example")
        C.AddString(" </table>");
    else if (E == "teacher")
        C.AddString("  </tr>");
    else if (IsCell(E))
        C.AddString("   </td>");
}

// Expat may deliver one stretch of text in several calls, so the pieces are joined here and
// trimmed only in Flush; trimming each would lose blanks between them. S has no terminating null.
void XMLCALL OnText(void* Data, const XML_Char* S, int Length) {
    static_cast<TConverter*>(Data)->Text.append(S, static_cast<std::size_t>(Length));
}

// A comment ends a stretch of text: a<!--x-->b gives two HTML lines, a and b.
void XMLCALL OnComment(void* Data, const XML_Char*) {
    auto& C = *static_cast<TConverter*>(Data);
    C.Flush();
    C.AddLog("Special node (<!...)");
    C.AddLog("Comment (<!--...-->)");
}

void XMLCALL OnDeclaration(void* Data, const XML_Char*, const XML_Char*, int) {
    auto& C = *static_cast<TConverter*>(Data);
    C.Flush();
    C.AddLog("Processing instruction - skip");
}

bool WriteAll(const char* Name, const std::string& Bytes) {
    std::FILE* File = std::fopen(Name, "wb");
    if (!File) return false;
    const bool Written = std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
    // The file is closed even after a short write, and the close counts too, since buffered bytes
    // may fail only then.
    return std::fclose(File) == 0 && Written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: expat_convert INPUT HTML LOG\n");
        return 2;
    }
    std::FILE* In = std::fopen(argv[1], "rb");
    if (!In) {
        std::perror(argv[1]);
        return 1;
    }
    TConverter C;
    // The encoding named here overrides the document's own declaration. Handlers get UTF-8 all the
    // same: byte E9 arrives as C3 A9.
    XML_Parser Parser = XML_ParserCreate("ISO-8859-1");
    XML_SetUserData(Parser, &C);
    XML_SetElementHandler(Parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(Parser, OnText);
    XML_SetCommentHandler(Parser, OnComment);
    XML_SetXmlDeclHandler(Parser, OnDeclaration);

    C.AddString("<html>");
    C.AddString(" <head>");
    C.AddString("  <title>XML SAX parser</title>");
    C.AddString("    <style type=\"text/css\">");
    C.AddString("     tr.gray td {");
    C.AddString("       background-color: #BBBBBB;");
    C.AddString("     }");
    C.AddString("  </style>");
    C.AddString(" </head>");
    C.AddString(" <body>");
    C.AddLog("Start of document");
    for (;;) {
        // Reading straight into expat's own buffer saves a copy.
        void* Buffer = XML_GetBuffer(Parser, 1 << 16);
        const std::size_t Got = std::fread(Buffer, 1, 1 << 16, In);
        // The read that returns 0 bytes makes the final call, where expat reports a document that
        // ends too early. A file of 100000 bytes takes calls of 65536, 34464 and 0. An error
        // returns before either output file is opened.
        if (XML_ParseBuffer(Parser, static_cast<int>(Got), Got == 0) == XML_STATUS_ERROR) {
            std::fprintf(stderr, "%s: %s\n", argv[1], XML_ErrorString(XML_GetErrorCode(Parser)));
            return 1;
        }
        if (Got == 0) break;
    }
    C.Flush();
    C.AddString(" </body>");
    C.AddString("</html>");
    C.AddLog("End of document");
    XML_ParserFree(Parser);
    std::fclose(In);
    // The log is written only if the HTML was; a failure of either gives exit code 1.
    return WriteAll(argv[2], C.Html) && WriteAll(argv[3], C.Log) ? 0 : 1;
}
