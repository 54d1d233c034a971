// Where a conversion's time goes: the inner scans one by one, then whole documents.
//
// What is measured: "Convert" runs ParseFrom on bytes already in memory, as the window's
// conversion does once the file is read; the outputs are kept in memory, whole, in texts whose
// pages are readied ahead, as the window's are. "ParseXML" adds
// the input work: it reads a file (written once to /dev/shm where there is one, else to the
// temporary folder) through the file system. No benchmark here writes an output file: the
// output work of xml2html is timed by compare.py, on the real program.
#include "support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include <unistd.h>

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

// One generated list per size, shared by the benchmarks.
const std::string& Teachers(int Count) {
    static std::map<int, std::string> Made;
    auto Found = Made.find(Count);
    if (Found == Made.end()) Found = Made.emplace(Count, TeachersXml(Count)).first;
    return Found->second;
}

void Convert(benchmark::State& State) {
    const std::string& Input = Teachers(static_cast<int>(State.range(0)));
    for (auto _ : State) {
        TMemorySource Source(Input);
        TText Html(TText::TGrowth::Ahead), Log(TText::TGrowth::Ahead);
        SAX Engine;
        Engine.StreamTo(&Html, &Log);
        Engine.ParseFrom(Source);
        benchmark::DoNotOptimize(Html.View().data());
        benchmark::DoNotOptimize(Log.View().data());
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Input.size()));
    State.SetLabel("input in memory, outputs kept in memory as the window keeps them");
}
// The pagers' time is CPU time too.
BENCHMARK(Convert)
    ->Arg(1000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void ParseXML(benchmark::State& State) {
    const std::string& Input = Teachers(static_cast<int>(State.range(0)));
    const std::filesystem::path Folder = std::filesystem::is_directory("/dev/shm")
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
    const std::filesystem::path File =
        Folder / ("xmlsax-bench-" + std::to_string(::getpid()) + ".xml");
    std::ofstream(File, std::ios::binary) << Input;
    for (auto _ : State) {
        SAX Engine;
        Engine.ParseXML(File.string());
        benchmark::DoNotOptimize(Engine.StringView().data());
        benchmark::DoNotOptimize(Engine.LogView().data());
    }
    std::filesystem::remove(File);
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Input.size()));
    State.SetLabel("input read from a file, outputs kept in memory");
}
BENCHMARK(ParseXML)->Arg(300000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
