// The HTML page: the fixed head and foot, the table rows the handlers write for the teachers
// vocabulary, attribute look-up, and the file the page is saved to.
#include "outputfile.h"
#include "same_bytes.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace std::string_literals;

namespace {

TEST(WorkedExample, MatchesFixtureBytes) {
    SAX Engine;
    Engine.ParseXML(DataFile("example.xml"));
    const std::string Html = ReadFile(DataFile("example.html"));
    // These two checks pin the expected file itself before anything is compared with it. Had its
    // line ends been rewritten on the way to the disk, its size would no longer be 540, and the
    // test would stop here rather than blame the engine for the difference.
    ASSERT_EQ(Html.size(), 540u);
    ASSERT_EQ(std::count(Html.begin(), Html.end(), '\n'), 37);
    EXPECT_SAME_BYTES(Engine.GetString(), Html);
    EXPECT_SAME_BYTES(Engine.GetLog(), ReadFile(DataFile("example.log")));
}

// The run with the default read size is the yardstick. Small reads make tags, names and text break
// at many different places, so whatever the parser keeps between two reads has to survive each
// cut, for the log as well as the page.
TEST(WorkedExample, SameBytesWhateverTheReadSize) {
    const std::string Input = ReadFile(DataFile("example.xml"));
    const TConversion Whole = Convert(Input);
    for (std::size_t Chunk : {1, 2, 5, 7}) {
        const TConversion Pieces = Convert(Input, Chunk);
        EXPECT_SAME_BYTES(Pieces.Html, Whole.Html) << "read size " << Chunk;
        EXPECT_SAME_BYTES(Pieces.Log, Whole.Log) << "read size " << Chunk;
    }
}

struct TReportCase {
    const char* Title;
    std::string Input;
    std::string Body; // the HTML between the page head and foot
};

// Tests are named by the case's title, not by its bytes.
void PrintTo(const TReportCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

// The parameter pairs a case with a read size, the most bytes handed out at a time; SIZE_MAX
// stands for the whole input at once.
class Report : public testing::TestWithParam<std::tuple<TReportCase, std::size_t>> {};

// Every case runs with the input handed out whole and in pieces of 1, 2 and 3 bytes.
TEST_P(Report, WritesRows) {
    const auto& [Case, Chunk] = GetParam();
    EXPECT_SAME_BYTES(Convert(Case.Input, Chunk).Html, PageHead + Case.Body + PageFoot);
}

// Both rows must stay defined above ReportCases. Objects at this level are initialised in the
// order they are written, and the table copies these strings while it is being built.
const std::string Row = "  <tr>";
const std::string GrayRow = "  <tr class=\"gray\">";

// Only an attribute named exactly "executive" with the value "true" makes a row gray, and the
// first of two such attributes decides. The blank that ends several inputs leaves no trace in the
// expected body. Titles become part of test names, so each has to be unique and made of letters,
// digits or underscores.
const TReportCase ReportCases[] = {
    {"EmptyInput", "", ""},
    {"Table", "<example>x</example> ",
     Lines({" <table border=\"1\" cellpadding=\"0\" cellspacing=\"0\">",
            "  <tr><td>ETR id</td><td>Name</td><td>E-mail</td></tr>", "x", " </table>"})},
    {"Executive", "<teacher executive=\"true\"></teacher> ", Lines({GrayRow, "  </tr>"})},
    {"ExecutiveAmongOthers", "<teacher a=\"1\" executive=\"true\" b=\"2\">", Lines({GrayRow})},
    {"NotExecutiveFalse", "<teacher executive=\"false\">", Lines({Row})},
    {"NotExecutiveUpperCase", "<teacher executive=\"TRUE\">", Lines({Row})},
    {"NotExecutiveEmpty", "<teacher executive=\"\">", Lines({Row})},
    {"NotExecutiveTrueWithMore", "<teacher executive=\"trueish\">", Lines({Row})},
    {"NotExecutiveLongerName", "<teacher executives=\"true\">", Lines({Row})},
    {"NotExecutiveShorterName", "<teacher executiv=\"true\">", Lines({Row})},
    {"NotExecutiveMissing", "<teacher>", Lines({Row})},
    {"AttributeNameIsCaseSensitive", "<teacher Executive=\"true\">", Lines({Row})},
    {"FirstOfTwoAttributesWins", "<teacher executive=\"no\" executive=\"true\">", Lines({Row})},
    {"Cells", "<etrid>1</etrid><name>N</name><email>e</email> ",
     Lines({"   <td>", "1", "   </td>", "   <td>", "N", "   </td>", "   <td>", "e", "   </td>"})},
    {"SelfClosingCell", "<etrid/> ", Lines({"   <td>", "   </td>"})},
    {"ElementNamesAreCaseSensitive", "<Teacher><Name>x</Name></Teacher> ", Lines({"x"})},
    {"UnknownElementsKeepTheirText", "<row id=\"1\">text</row> ", Lines({"text"})},
    {"TextBetweenRows", "<teacher>loose<etrid>1</etrid></teacher> ",
     Lines({Row, "loose", "   <td>", "1", "   </td>", "  </tr>"})},
    {"CharacterDataVerbatim", "<name>a &amp; b &#60; \"c\"</name> ",
     Lines({"   <td>", "a &amp; b &#60; \"c\"", "   </td>"})},
    {"LineBreaksStayInsideOnePiece", "<name>a\r\nb\nc</name> ",
     Lines({"   <td>", "a\r\nb\nc", "   </td>"})},
};

INSTANTIATE_TEST_SUITE_P(Cases, Report,
                         testing::Combine(testing::ValuesIn(ReportCases),
                                          testing::Values(std::size_t{1}, std::size_t{2},
                                                          std::size_t{3}, SIZE_MAX)),
                         [](const auto& Info) {
                             // Combine varies its last list fastest, so the index modulo 4 is the
                             // position of the read size: index 6 is the second case with the
                             // third size, "Table_2", read 3 bytes at a time. The 4 has to follow
                             // the number of sizes listed above, or names would repeat.
                             return std::get<0>(Info.param).Title + "_"s +
                                    std::to_string(Info.index % 4);
                         });

// Fills the slots from the front in the order given, which the first-match tests rely on. The
// caller must not pass more attributes than Item has slots.
TAttributeList MakeList(std::initializer_list<TAttribute> Slots) {
    TAttributeList List;
    for (const TAttribute& Slot : Slots)
        List.Item[List.Count++] = Slot;
    return List;
}

// An empty name is looked up like any other, and a mere prefix such as "exec" finds nothing. A
// missing attribute gives an empty value.
TEST(GetAttributeValue, FindsFirstExactName) {
    const TAttributeList List =
        MakeList({{"Executive", "A"}, {"executive", "B"}, {"executive", "C"}, {"", "D"}});
    EXPECT_EQ(SAXTest::GetAttributeValue(List, "executive"), "B");
    EXPECT_EQ(SAXTest::GetAttributeValue(List, "Executive"), "A");
    EXPECT_EQ(SAXTest::GetAttributeValue(List, ""), "D");
    EXPECT_EQ(SAXTest::GetAttributeValue(List, "exec"), "");
}

// Count, not what the slots hold, sets where the search ends. The last look-up uses a name that is
// not there, since a match would end the search before it came to the limit.
TEST(GetAttributeValue, ReadsOnlyUsedSlots) {
    TAttributeList List = MakeList({{"a", "1"}, {"executive", "true"}});
    List.Count = 1; // the second slot is left over from an earlier tag
    EXPECT_EQ(SAXTest::GetAttributeValue(List, "executive"), "");
    List.Count = 0;
    EXPECT_EQ(SAXTest::GetAttributeValue(List, "a"), "");
    List.Count = 1000; // never past the last slot
    EXPECT_EQ(SAXTest::GetAttributeValue(List, "missing"), "");
}

// Each piece is followed by "\r\n", even an empty one, while a lone "\r" inside a piece is kept as
// it is.
TEST(AddString, EmptyPieceAddsLineEnd) {
    SAXTest Engine("");
    Engine.AddString("");
    Engine.AddString("a\rb");
    EXPECT_SAME_BYTES(Engine.Converter().GetString(), "\r\na\rb\r\n");
}

// Creating the file to save to where its folder is missing is a bad name, not a missing file.
// Only the message is compared, so that any error type carrying it will do.
class SaveFile : public testing::TestWithParam<const char*> {};

TEST_P(SaveFile, MissingFolderIsAnInvalidFilename) {
    TTempFolder Temp;
    // The unnamed stream is closed at the end of this statement, so a plain file exists before the
    // name that treats it as a folder is tried.
    std::ofstream(Temp.Path / "plain.html") << "x";
    const std::string Name = (Temp.Path / GetParam()).string();
    try {
        TOutputFile File(Name);
        ADD_FAILURE() << "created " << Name;
    } catch (const std::exception& Error) {
        EXPECT_STREQ(Error.what(), "Invalid filename") << Name;
    }
    EXPECT_FALSE(std::filesystem::exists(Name));
}

// One folder missing, two levels missing, and a file standing where the folder should be.
INSTANTIATE_TEST_SUITE_P(Names, SaveFile,
                         testing::Values("no/page.html", "no/such/page.html",
                                         "plain.html/page.html"));

} // namespace
