// libFuzzer target: any bytes convert, the results keep their frame, and the input handed out in
// small pieces gives the very bytes it gives whole.
#include "support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool Holds, const char* What) {
    if (!Holds) {
        std::fprintf(stderr, "broken: %s\n", What);
        std::abort();
    }
}

void CheckSame(std::string_view Actual, std::string_view Expected, const char* What) {
    const std::string Difference = ByteDifference(Actual, Expected);
    if (!Difference.empty()) {
        std::fprintf(stderr, "broken: %s %s\n", What, Difference.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);

    const TConversion Whole = Convert(Bytes);
    Check(Whole.Html.starts_with(PageHead), "the page starts with its head");
    Check(Whole.Html.ends_with(PageFoot), "the page ends with its foot");
    Check(Whole.Log.starts_with("Start of document\r\n"), "the log starts the document");
    Check(Whole.Log.ends_with("End of document\r\n"), "the log ends the document");

    // Every scan then crosses block ends: a text kept past the next read, or a byte lost or
    // doubled at a block end, changes the bytes.
    for (std::size_t Chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
        const TConversion Pieces = Convert(Bytes, Chunk);
        CheckSame(Pieces.Html, Whole.Html, "the page read in small pieces");
        CheckSame(Pieces.Log, Whole.Log, "the log read in small pieces");
    }

    // A start tag's attribute words, however many: never more than the slots.
    SAXTest Scan(Bytes);
    TAttributeList List;
    bool EndOfNode = false;
    Scan.ReadAttributesTo(List, EndOfNode);
    Check(List.Count >= 1 && List.Count <= AttributeCapacity, "at most 100 attributes stored");
    return 0;
}
