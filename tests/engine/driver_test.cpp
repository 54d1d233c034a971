// The document loop: how each kind of markup is recognised, logged and handed on, where
// character data begins and ends, and where a byte 26 ends the conversion.
#include "same_bytes.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace std::string_literals;

namespace {

// Logged once for each start tag, a self-closing one included. A tag with more than its name
// before the ">" adds "att: " lines after it.
const std::string StartLine = "Start of an element (s contains the first character!)";

// Body and Log leave out the fixed frame that the test adds itself, so an empty string still
// demands the page head and foot, or the two document lines, with nothing between them.
struct TDriverCase {
    const char* Title;
    std::string Input;
    std::string Body; // HTML between the page head and foot
    std::string Log;  // log between "Start of document" and "End of document"
};

// Tests are named by the case's title, not by its bytes.
void PrintTo(const TDriverCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

// The second parameter is the most bytes handed out at a time.
class Driver : public testing::TestWithParam<std::tuple<TDriverCase, std::size_t>> {};

// Every case runs with the input handed out whole and in pieces of 1, 2 and 3 bytes.
TEST_P(Driver, LogsAndDelivers) {
    const auto& [Case, Chunk] = GetParam();
    const TConversion Result = Convert(Case.Input, Chunk);
    // What is expected does not depend on the piece size, so a result that changes with where a
    // read ends fails here.
    EXPECT_SAME_BYTES(Result.Html, PageHead + Case.Body + PageFoot);
    EXPECT_SAME_BYTES(Result.Log,
                      Lines({"Start of document"}) + Case.Log + Lines({"End of document"}));
}

// Text reaches the page only once a later "<" or a byte 26 ends it, hence the closing "<x>" in
// many inputs. In CommentEndsAtFirstGreater the first ">" ends the comment, the rest is text, and
// trimming leaves "b -->". In Byte26InTextEndsConversion the byte before the 26 is lost too: "ab"
// gives "a". That literal is split because "\x1acd" would be read as one hex escape, and "a\0b"
// needs its s suffix to keep what follows the zero byte.
const TDriverCase DriverCases[] = {
    {"EmptyFile", "", "", ""},
    {"NoMarkupIsSkipped", "just words\nand more", "", ""},
    {"TextBeforeFirstTagSkipped", "intro <name>v</name>x", Lines({"   <td>", "v", "   </td>"}),
     Lines({StartLine, "End of an element"})},
    {"ProcessingInstruction", "<?xml version=\"1.0\"?>\n<name>", Lines({"   <td>"}),
     Lines({"Processing instruction - skip", StartLine})},
    {"CommentEndsAtFirstGreater", "<!-- a > b -->\n<x>", Lines({"b -->"}),
     Lines({"Special node (<!...)", "Comment (<!--...-->)", StartLine})},
    {"Doctype", "<!DOCTYPE example>\n<x>", "",
     Lines({"Special node (<!...)", "DTD (<!DOCTYPE...>)", StartLine})},
    {"LowerCaseDoctypeIsUnknown", "<!doctype x>y<x>", Lines({"y"}),
     Lines({"Special node (<!...)", "Unknown special node!", StartLine})},
    {"CDataContentIsCharacterData", "<![CDATA[x]]><x>", Lines({"CDATA[x]]>"}),
     Lines({"Special node (<!...)", "CDATA (<![CDATA[...]]>)", StartLine})},
    {"EndTagSpaceLeavesGreaterAsData", "</teacher >\n<x>", Lines({"  </tr>", ">"}),
     Lines({"End of an element", StartLine})},
    {"EndTagSpaceAtEndOfFile", "</teacher >", Lines({"  </tr>"}), Lines({"End of an element"})},
    {"FileEndsInsideStartTag", "<a", "", Lines({StartLine, "att: ", "", ""})},
    {"PendingByte26EndsAttributes", "<a b=\"1\" \x1a>"s, "",
     Lines({StartLine, "att: b=\"1\"", "b", "1"})},
    {"SelfClosingWithAttribute", "<etrid id=\"1\"/>x", Lines({"   <td>", "   </td>"}),
     Lines({StartLine, "att: id=\"1\"", "id", "1"})},
    {"WhiteSpaceOnlyTextNotDelivered", "<name> \t\r\n </name> ", Lines({"   <td>", "   </td>"}),
     Lines({StartLine, "End of an element"})},
    {"TrimsControlBytesKeepsHighBytes", "<x> \t\x01v \x7f\x80\r\n</x>", Lines({"v \x7f\x80"}),
     Lines({StartLine, "End of an element"})},
    {"Byte26InTextEndsConversion", "<x>ab\x1a"s + "cd</x>", Lines({"a"}), Lines({StartLine})},
    {"Byte26AfterLessEndsConversion", "<name>v<\x1a/name>"s, Lines({"   <td>", "v"}),
     Lines({StartLine})},
    {"Byte26FirstInFileIsData", "\x1a<name>v</name>x"s, Lines({"   <td>", "v", "   </td>"}),
     Lines({StartLine, "End of an element"})},
    {"Byte26AfterGreaterIsData", "<name>\x1av</name>x"s, Lines({"   <td>", "v", "   </td>"}),
     Lines({StartLine, "End of an element"})},
    {"Byte26InsideTagEndsOnlyTheWord", "<na\x1ame>text<x>"s, Lines({"text"}),
     Lines({StartLine, "att: \x1ame"s, "", "m", StartLine})},
    {"NulBytesPassThrough", "<x>a\0b</x>"s, Lines({"a\0b"s}),
     Lines({StartLine, "End of an element"})},
};

INSTANTIATE_TEST_SUITE_P(Cases, Driver,
                         testing::Combine(testing::ValuesIn(DriverCases),
                                          testing::Values(std::size_t{1}, std::size_t{2},
                                                          std::size_t{3}, SIZE_MAX)),
                         [](const auto& Info) {
                             // Combine varies its last list fastest, so the index modulo 4 is the
                             // place of the piece size: index 6 is the second case with size 3,
                             // named NoMarkupIsSkipped_2. The 4 must match the number of sizes, or
                             // two tests of a case get the same name, which GoogleTest rejects.
                             return std::get<0>(Info.param).Title + "_"s +
                                    std::to_string(Info.index % 4);
                         });

// Both inputs go through one engine, since what is kept or dropped between conversions lies in it.
TEST(Driver, SecondConversionStartsFreshPageAndExtendsLog) {
    SAX Engine;
    TMemorySource First("<name>1</name>x");
    Engine.ParseFrom(First);
    TMemorySource Second("<email>2</email>x");
    Engine.ParseFrom(Second);
    // Nothing of the first page may remain, while the log below holds both runs in order.
    EXPECT_SAME_BYTES(Engine.GetString(),
                      PageHead + Lines({"   <td>", "2", "   </td>"}) + PageFoot);
    // Element names are not logged, so both inputs give these same four lines.
    const std::string Once =
        Lines({"Start of document", StartLine, "End of an element", "End of document"});
    EXPECT_SAME_BYTES(Engine.GetLog(), Once + Once);
}

TEST(Driver, ReadFailureKeepsWhatWasAppended) {
    SAX Engine;
    // The final "x" has no "<" after it when the read fails, so it is missing from the expected
    // page.
    TFailingSource Source("<example><teacher>x");
    EXPECT_THROW(Engine.ParseFrom(Source), EInOutError);
    // Neither the page foot nor "End of document" is expected, as the exception leaves the
    // conversion before its end.
    EXPECT_SAME_BYTES(
        Engine.GetString(),
        PageHead + Lines({" <table border=\"1\" cellpadding=\"0\" cellspacing=\"0\">",
                          "  <tr><td>ETR id</td><td>Name</td><td>E-mail</td></tr>", "  <tr>"}));
    EXPECT_SAME_BYTES(Engine.GetLog(), Lines({"Start of document", StartLine, StartLine}));
}

} // namespace
