// libFuzzer target: any bytes convert, and the results keep their frame.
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

bool EndsWith(std::string_view Text, std::string_view End) {
    return Text.size() >= End.size() && Text.substr(Text.size() - End.size()) == End;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);

    // Read in small pieces too, so that the scans cross block ends.
    for (std::size_t Chunk : {SIZE_MAX, std::size_t{7}}) {
        const TConversion Result = Convert(Bytes, Chunk);
        Check(Result.Html.starts_with(PageHead), "the page starts with its head");
        Check(EndsWith(Result.Html, PageFoot), "the page ends with its foot");
        Check(Result.Log.starts_with("Start of document\r\n"), "the log starts the document");
        Check(EndsWith(Result.Log, "End of document\r\n"), "the log ends the document");
    }

    // A start tag's attribute words, however many: never more than the slots.
    SAXTest Scan(Bytes);
    TAttributeList List;
    bool EndOfNode = false;
    Scan.ReadAttributesTo(List, EndOfNode);
    Check(List.Count >= 1 && List.Count <= AttributeCapacity, "at most 100 attributes stored");
    return 0;
}
