// Where a conversion's time goes: the inner scans one by one, then whole documents.
#include "support.h"

#include <benchmark/benchmark.h>

namespace {

// About 1 MiB of Piece repeated.
std::string Repeat(std::string_view Piece) {
    std::string Bytes;
    while (Bytes.size() < (1u << 20))
        Bytes += Piece;
    return Bytes;
}

template <class Scan>
void ScanAll(benchmark::State& State, const std::string& Input, Scan Step) {
    for (auto _ : State) {
        SAXTest Scanner(Input);
        while (!Scanner.AtEnd())
            Step(Scanner);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Input.size()));
}

void ReadToLess(benchmark::State& State) {
    const std::string Input =
        Repeat(std::string(static_cast<std::size_t>(State.range(0)), 'x') + "<");
    ScanAll(State, Input, [](SAXTest& S) { benchmark::DoNotOptimize(S.ReadToLess()); });
}
BENCHMARK(ReadToLess)->Arg(4)->Arg(16)->Arg(256);

void ReadAWord(benchmark::State& State) {
    const std::string Input =
        Repeat(std::string(static_cast<std::size_t>(State.range(0)), 'w') + " ");
    bool EndOfTag, EndOfNode;
    ScanAll(State, Input,
            [&](SAXTest& S) { benchmark::DoNotOptimize(S.ReadAWord(EndOfTag, EndOfNode)); });
}
BENCHMARK(ReadAWord)->Arg(4)->Arg(16);

void ReadAttributesTo(benchmark::State& State) {
    std::string Tag;
    for (int I = 0; I < State.range(0); ++I)
        Tag += "name" + std::to_string(I) + "=\"value\" ";
    Tag.back() = '>';
    const std::string Input = Repeat(Tag);
    TAttributeList List;
    bool EndOfNode;
    ScanAll(State, Input, [&](SAXTest& S) {
        List.Count = 0;
        S.ReadAttributesTo(List, EndOfNode);
    });
}
BENCHMARK(ReadAttributesTo)->Arg(1)->Arg(8);

std::string Teachers(int Count) {
    std::string Xml = "<?xml version=\"1.0\"?>\n<example>\n";
    for (int I = 0; I < Count; ++I) {
        Xml += I % 3 == 0 ? "  <teacher executive=\"true\">\n" : "  <teacher>\n";
        Xml += "    <etrid>" + std::to_string(100000 + I) + "</etrid>\n";
        Xml += "    <name>Anna Berger</name>\n    <email>anna.berger@school.example</email>\n";
        Xml += "  </teacher>\n";
    }
    return Xml + "</example>\n";
}

void Convert(benchmark::State& State) {
    const std::string Input = Teachers(static_cast<int>(State.range(0)));
    for (auto _ : State)
        benchmark::DoNotOptimize(::Convert(Input));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Input.size()));
}
BENCHMARK(Convert)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
