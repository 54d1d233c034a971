// How xml2html's messages show a file's name: as given, or quoted as coreutils' ls quotes it for
// a shell when it holds bytes that a terminal would act on or that are not UTF-8.
#include "quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TQuotingCase {
    const char* Title;
    std::string Name;
    std::string Shown;
};

void PrintTo(const TQuotingCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class Quoting : public testing::TestWithParam<TQuotingCase> {};

TEST_P(Quoting, ShowsTheNameAsTheShellReadsIt) {
    EXPECT_EQ(QuotedName(GetParam().Name), GetParam().Shown);
}

const TQuotingCase QuotingCases[] = {
    // Names without such bytes are as given, quotes, spaces and all.
    {"Plain", "in.xml", "in.xml"},
    {"Empty", "", ""},
    {"Spaces", "my list.xml", "my list.xml"},
    {"ShellCharacters", "it's $HOME/a\\b \"c\" *.xml", "it's $HOME/a\\b \"c\" *.xml"},
    {"Unicode", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x9A.xml",
     "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x9A.xml"},
    {"LastBeforeTheC1Controls", "\x7E", "\x7E"},
    {"FirstAfterTheC1Controls", "\xC2\xA0", "\xC2\xA0"},
    {"LastOfUnicode", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"StandardInput", "standard input", "standard input"},
    // Control characters: C's letter where it has one, else three octal digits.
    {"LineFeed", "x\ny.xml", "'x'$'\\n''y.xml'"},
    {"EveryLetter", "a\a\b\t\n\v\f\rb", "'a'$'\\a\\b\\t\\n\\v\\f\\r''b'"},
    {"Escape", "x\x1B[31my", "'x'$'\\033''[31my'"},
    {"TitleColourAndLine", "\x1B]0;T\a\x1B[31mx\ny.xml",
     "''$'\\033'']0;T'$'\\a\\033''[31mx'$'\\n''y.xml'"},
    {"FirstControl", std::string(1, '\0') + "a", "''$'\\000''a'"},
    {"LastC0Control", "\x1F", "''$'\\037'"},
    {"Delete", "a\x7F", "'a'$'\\177'"},
    {"ControlAtTheEnd", "x\n", "'x'$'\\n'"},
    {"ControlAtTheStart", "\nx", "''$'\\n''x'"},
    {"SpacesKept", "a b\tc", "'a b'$'\\t''c'"},
    {"Backslash", "a\\\n", "'a\\'$'\\n'"},
    {"C1Control", "\xC2\x9B[31mx", "''$'\\302\\233''[31mx'"},
    {"FirstC1Control", "\xC2\x80", "''$'\\302\\200'"},
    {"UnicodeKept", "\xE2\x82\xAC\x01", "'\xE2\x82\xAC'$'\\001'"},
    // A quote closes the quoting open, of either kind.
    {"QuoteAfterControl", "\n'x", "''$'\\n'\\''x'"},
    {"QuoteBeforeControl", "a'\n", "'a'\\'''$'\\n'"},
    // Bytes that are not UTF-8, each in octal.
    {"InvalidByte", "a\xFFz", "'a'$'\\377''z'"},
    {"ContinuationAlone", "\x80", "''$'\\200'"},
    {"CutSequence", "\xE2\x82x", "''$'\\342\\202''x'"},
    {"CutAtTheEnd", "\xE2\x82", "''$'\\342\\202'"},
    {"Overlong", "\xC0\xAF", "''$'\\300\\257'"},
    {"OverlongOfThree", "\xE0\x80\xAF", "''$'\\340\\200\\257'"},
    {"Surrogate", "\xED\xA0\x80", "''$'\\355\\240\\200'"},
    {"BeyondUnicode", "\xF4\x90\x80\x80", "''$'\\364\\220\\200\\200'"},
    {"ValidAfterInvalid", "\xFE\xC3\xA9", "''$'\\376''\xC3\xA9'"},
};

INSTANTIATE_TEST_SUITE_P(Names, Quoting, testing::ValuesIn(QuotingCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

} // namespace
