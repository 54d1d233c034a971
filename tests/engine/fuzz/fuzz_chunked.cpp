// libFuzzer target: the chunked conversion gives the bytes the one-thread conversion gives,
// wherever the chunks are cut. The first byte chooses the cuts and the threads; the rest is the
// input.
#include "chunked.h"
#include "support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void CheckSame(std::string_view Actual, std::string_view Expected, const char* What) {
    const std::string Difference = ByteDifference(Actual, Expected);
    if (!Difference.empty()) {
        std::fprintf(stderr, "broken: %s %s\n", What, Difference.c_str());
        std::abort();
    }
}

void CheckChunked(std::string_view Bytes, const TChunking& How, const TConversion& Whole) {
    TMemoryInput Input(Bytes);
    TText Html;
    TText Log;
    ConvertChunked(Input, Html, Log, How);
    CheckSame(Html.View(), Whole.Html, "the page converted in chunks");
    CheckSame(Log.View(), Whole.Log, "the log converted in chunks");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 2) return 0;
    const unsigned Choice = Data[0];
    const std::string_view Bytes(reinterpret_cast<const char*>(Data + 1), Size - 1);
    const TConversion Whole = Convert(Bytes);

    TChunking How;
    How.Threads = 2 + Choice % 3;
    How.Recorded = Choice & 8 ? 1 + (Choice >> 4) % 3 : 1024;
    How.InFlight = 2 + (Choice >> 5);
    // Cuts from a fixed sequence seeded by the input: the same input is cut the same way again.
    std::uint32_t Seed = Choice * 2654435761u + static_cast<std::uint32_t>(Bytes.size());
    const std::size_t Count = 1 + Choice % 7;
    for (std::size_t I = 0; I < Count && Bytes.size() > 1; ++I) {
        Seed = Seed * 1664525u + 1013904223u;
        How.Cuts.push_back(1 + (Seed >> 8) % (Bytes.size() - 1));
    }
    std::sort(How.Cuts.begin(), How.Cuts.end());
    How.Cuts.erase(std::unique(How.Cuts.begin(), How.Cuts.end()), How.Cuts.end());
    CheckChunked(Bytes, How, Whole);

    // Chunks of a few bytes each: every kind of markup is cut somewhere.
    How.Cuts.clear();
    How.ChunkSize = 1 + Choice % 13;
    CheckChunked(Bytes, How, Whole);
    return 0;
}
