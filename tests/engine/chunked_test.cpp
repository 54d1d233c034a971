// The chunked conversion against the one-thread one: the same bytes for every place of the chunks'
// ends, also where a "<" there starts no pass, where the document ends before the chunk does, and
// where a chunk records too few pass starts to meet the one before it.
#include "chunked.h"
#include "osthread.h"
#include "outputfile.h"
#include "same_bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <thread>

#ifndef _WIN32
#include <sched.h>
#endif

using namespace std::string_literals;

namespace {

TConversion ConvertInChunks(std::string_view Bytes, const TChunking& How) {
    TMemoryInput Input(Bytes);
    TText Html;
    TText Log;
    ConvertChunked(Input, Html, Log, How);
    return {std::string(Html.View()), std::string(Log.View())};
}

// Both texts the same as the one-thread conversion's; the cuts and the rest are in the message.
testing::AssertionResult SameAsWhole(std::string_view Bytes, const TChunking& How) {
    const TConversion Whole = Convert(Bytes);
    const TConversion Chunked = ConvertInChunks(Bytes, How);
    std::string Difference = ByteDifference(Chunked.Html, Whole.Html);
    const char* Text = "page";
    if (Difference.empty()) {
        Difference = ByteDifference(Chunked.Log, Whole.Log);
        Text = "log";
    }
    if (Difference.empty()) return testing::AssertionSuccess();
    std::string Cuts;
    for (const std::uint64_t Cut : How.Cuts)
        Cuts += " " + std::to_string(Cut);
    return testing::AssertionFailure()
           << "the " << Text << " " << Difference << " with cuts" << Cuts << ", " << How.Threads
           << " threads, " << How.Recorded << " pass starts recorded, " << How.InFlight
           << " chunks in flight";
}

struct TBoundaryCase {
    const char* Title;
    std::string Input;
};

void PrintTo(const TBoundaryCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

const TBoundaryCase BoundaryCases[] = {
    {"LessInsideAnAttributeWord",
     "<example><teacher executive=\"a<b\" x=\"<name>\"><name>Ann</name></teacher></example>"},
    {"LessInsideACommentBeforeItsGreater",
     "<example><!-- <teacher <name>x</name> --> <name>y</name></example>"},
    {"LessInsideAProcessingInstruction", "<?xml a=\"<b\" <c ?><example><etrid>1</etrid></example>"},
    {"LessInsideADeclaration",
     "<!DOCTYPE x [<!ELEMENT a <b> ]><example><!X <name>u</name> > <name>v</name></example>"},
    {"LessInsideACDataSection", "<example><![CDATA[ <name>in</name> ]]><name>out</name></example>"},
    {"RestOfAnEndTagIsText",
     "<example><name>a</name <teacher x=\"<y>\"> b<email>c</email></example>"},
    {"EndTagClosedBySlash", "<example><name>a</name/ <teacher>><name>b</name></example>"},
    {"Byte26AtAPassStart", "<example><name>a</name><\x1a<name>b</name></example>"s},
    {"Byte26InTextAndWords",
     "<example><teacher x=\"\x1a\"><name>a\x1a b</name>\x1a<email>c</email></example>"s},
    {"Byte26AfterALessInAWord", "<example><teacher x=\"<\x1a\"><name>a</name></example>"s},
    {"EndsInsideATag", "<example><teacher><name>Ann</name><teacher executive=\"tr"},
    {"EndsWithALess", "<example><name>Ann</name><"},
    {"EndsInsideAComment", "<example><name>Ann</name><!-- <name>x</name"},
    {"LeadingBytesBeforeTheFirstLess", "junk > text \x1a more <example><name>a</name></example>"s},
    {"StartsWithByte26", "\x1a<example><name>a</name></example>"s},
    {"NoLessAtAll", "only words > and more words / here"},
    {"TextAfterTheLastTag", "<example><name>a</name></example> trailing words\r\n"},
    // Chunks that start in a stretch without markup, each looking no further than its own bytes.
    {"LongTextBetweenTags",
     "<example><name>words and words and words and words</name><etrid>1</etrid></example>"},
    {"Byte26InALongText", "<example><name>words and \x1a words and words</name>x<a></example>"s},
    {"SelfClosingAndExecutive", "<example><teacher executive=\"true\"/><teacher "
                                "executive=\"true\"><name/></teacher></example>"},
};

struct TRun {
    unsigned Threads;
    std::size_t Recorded;
    std::size_t InFlight;
    std::size_t Held; // 0: as the conversion has it
};

// Few pass starts recorded: chunks that miss the one before them and are converted by it. Texts
// held to a few bytes: the front hands its texts on as they are made, and the chunks after it
// wait to be the front, or are dropped.
constexpr TRun Runs[] = {{2, 1024, 0, 0}, {3, 1, 2, 0}, {4, 2, 3, 0},
                         {2, 1, 0, 0},    {3, 4, 2, 1}, {4, 1024, 4, 16}};

class Boundary : public testing::TestWithParam<TBoundaryCase> {};

// One cut at each byte, and two cuts at each pair of bytes a few apart.
TEST_P(Boundary, EveryCutGivesTheWholeConversion) {
    const std::string& Input = GetParam().Input;
    for (const TRun& Run : Runs) {
        for (std::uint64_t Cut = 1; Cut < Input.size(); ++Cut) {
            TChunking How{Run.Threads, 1, {Cut}, Run.Recorded, Run.InFlight, Run.Held};
            ASSERT_TRUE(SameAsWhole(Input, How));
            for (const std::uint64_t Apart : {1, 2, 5}) {
                How.Cuts = {Cut, Cut + Apart};
                ASSERT_TRUE(SameAsWhole(Input, How));
            }
        }
    }
}

// Every byte a chunk of its own: each chunk's start lies inside whatever the byte belongs to.
TEST_P(Boundary, ChunksOfOneByte) {
    for (const TRun& Run : Runs)
        ASSERT_TRUE(SameAsWhole(GetParam().Input,
                                {Run.Threads, 1, {}, Run.Recorded, Run.InFlight, Run.Held}));
}

INSTANTIATE_TEST_SUITE_P(Chunked, Boundary, testing::ValuesIn(BoundaryCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

// A join that keeps the parts it is handed as they come, with what it prepared of each chunk.
class TPartsJoin final : public TChunkJoin {
public:
    struct TPart {
        std::string Html;
        std::string Log;
        std::uint64_t Converted;
    };
    struct TSizes final : TChunkWork {
        std::size_t Html;
        std::size_t Log;
    };
    std::unique_ptr<TChunkWork> Prepare(const TText& Html, const TText& Log) override {
        auto Sizes = std::make_unique<TSizes>();
        Sizes->Html = Html.View().size();
        Sizes->Log = Log.View().size();
        return Sizes;
    }
    void Take(TText& Html, std::size_t HtmlFrom, TText& Log, std::size_t LogFrom, TChunkWork* Work,
              std::uint64_t Converted) override {
        const auto* Sizes = dynamic_cast<const TSizes*>(Work);
        PreparedForThem = PreparedForThem && Sizes && Sizes->Html == Html.View().size() &&
                          Sizes->Log == Log.View().size();
        Parts.push_back({std::string(Html.View().substr(HtmlFrom)),
                         std::string(Log.View().substr(LogFrom)), Converted});
        // As the window does: the texts are taken over, and the next chunk's come anew.
        std::free(Html.Release().Data);
        std::free(Log.Release().Data);
    }

    std::vector<TPart> Parts;
    bool PreparedForThem = true;
};

// A part ends where a pass starts, so after a whole line: each text's parts can be shown one
// by one. They come in order with how much of the input they are made of, each with what was
// prepared of its own texts, even when the texts are taken over.
TEST(Chunked, JoinGetsWholeLinesInOrder) {
    std::mt19937 Random(5);
    for (const std::string& Input : {TeachersXml(3000), BoundaryCases[0].Input + TeachersXml(50)}) {
        const TConversion Whole = Convert(Input);
        for (int Round = 0; Round < 16; ++Round) {
            TChunking How{2 + static_cast<unsigned>(Round % 3),
                          1 + Random() % 2048,
                          {},
                          Round % 2 ? 1024 : 1 + Random() % 3,
                          0};
            TMemoryInput Bytes(Input);
            TPartsJoin Join;
            ConvertChunked(Bytes, Join, How);
            ASSERT_TRUE(Join.PreparedForThem);
            TConversion Joined;
            std::uint64_t Before = 0;
            for (std::size_t I = 0; I < Join.Parts.size(); ++I) {
                const TPartsJoin::TPart& Part = Join.Parts[I];
                const bool Last = I + 1 == Join.Parts.size();
                for (const std::string* Text : {&Part.Html, &Part.Log})
                    ASSERT_TRUE(Last || Text->empty() || Text->ends_with("\r\n"))
                        << "part " << I << " of a chunk size of " << How.ChunkSize;
                ASSERT_GE(Part.Converted, Before);
                Before = Part.Converted;
                Joined.Html += Part.Html;
                Joined.Log += Part.Log;
            }
            EXPECT_EQ(Before, Input.size());
            ASSERT_TRUE(Joined.Html == Whole.Html && Joined.Log == Whole.Log)
                << "chunk size " << How.ChunkSize;
        }
    }
}

// A join that fails as the window's does when the user cancels (in Take, from the progress) or
// memory runs out (in Prepare, on a converting thread).
struct TStopped {};

class TFailingJoin final : public TChunkJoin {
public:
    TFailingJoin(bool PrepareFails, int TakeFails)
        : PrepareFails(PrepareFails), TakeFails(TakeFails) {}
    std::unique_ptr<TChunkWork> Prepare(const TText&, const TText&) override {
        if (PrepareFails) throw std::bad_alloc();
        return std::make_unique<TChunkWork>();
    }
    void Take(TText& Html, std::size_t, TText& Log, std::size_t, TChunkWork*,
              std::uint64_t) override {
        std::free(Html.Release().Data);
        std::free(Log.Release().Data);
        if (++Taken == TakeFails) throw TStopped();
    }

    const bool PrepareFails;
    const int TakeFails;
    int Taken = 0;
};

// What the join throws ends the conversion once every thread has stopped, with no part taken
// after it; one that Prepare throws comes after the text made until then, as a read's does.
TEST(Chunked, JoinFailureIsThrown) {
    const std::string Input = TeachersXml(3000);
    for (const int TakeFails : {1, 2, 5}) {
        TMemoryInput Bytes(Input);
        TFailingJoin Join(false, TakeFails);
        EXPECT_THROW(ConvertChunked(Bytes, Join, {4, 4096, {}, 1024, 0}), TStopped);
        EXPECT_EQ(Join.Taken, TakeFails);
    }
    TMemoryInput Bytes(Input);
    TFailingJoin Join(true, 0);
    EXPECT_THROW(ConvertChunked(Bytes, Join, {4, 4096, {}, 1024, 0}), std::bad_alloc);
    EXPECT_EQ(Join.Taken, 1);
}

// Random cuts of Input, in Rounds runs of random threads, records and chunks in flight.
void CheckRandomCuts(std::string_view Input, std::mt19937& Random, int Rounds, std::size_t Most) {
    for (int Round = 0; Round < Rounds; ++Round) {
        TChunking How;
        How.Threads = 2 + static_cast<unsigned>(Random() % 5);
        How.Recorded = Random() % 2 == 0 ? 1024 : 1 + Random() % 4;
        How.InFlight = Random() % 3 == 0 ? 0 : 2 + Random() % 6;
        if (Random() % 3 == 0) How.GrowTo = 2 + Random() % 8;
        const std::size_t Count = 1 + Random() % Most;
        for (std::size_t I = 0; I < Count; ++I)
            How.Cuts.push_back(1 + Random() % (Input.size() - 1));
        std::sort(How.Cuts.begin(), How.Cuts.end());
        How.Cuts.erase(std::unique(How.Cuts.begin(), How.Cuts.end()), How.Cuts.end());
        ASSERT_TRUE(SameAsWhole(Input, How));
    }
}

TEST(Chunked, GeneratedTeachersAtRandomCuts) {
    std::mt19937 Random(20);
    for (const int Count : {1, 7, 300, 5000}) {
        SCOPED_TRACE(Count);
        CheckRandomCuts(TeachersXml(Count), Random, 40, 40);
    }
}

// A chunk size of whole blocks and more: scans cross the input's block ends inside chunks.
TEST(Chunked, GeneratedTeachersInEvenChunks) {
    const std::string Input = TeachersXml(20000);
    for (const std::uint64_t Size :
         {std::uint64_t{4096}, std::uint64_t{65536} + 17, std::uint64_t{1} << 20})
        for (const unsigned Threads : {1u, 2u, 5u})
            ASSERT_TRUE(SameAsWhole(Input, {Threads, Size, {}, 1024, 0}));
}

// The chunks xml2html is cut into, which grow: the first ones smaller than the rest.
TEST(Chunked, GeneratedTeachersInGrowingChunks) {
    const std::string Input = TeachersXml(40000);
    for (const unsigned Threads : {1u, 2u, 5u})
        ASSERT_TRUE(SameAsWhole(Input, {Threads, 0, {}, 1024, 0}));
}

TEST(Chunked, SampleFilesAtRandomCuts) {
    std::mt19937 Random(21);
    for (const char* Name : {"example.xml"}) {
        SCOPED_TRACE(Name);
        CheckRandomCuts(ReadFile(std::string(XMLSAX_TEST_DATA) + "/" + Name), Random, 200, 30);
    }
}

// Bytes of markup at random, with no order: pass starts that agree late, or never.
TEST(Chunked, RandomMarkupAtRandomCuts) {
    std::mt19937 Random(22);
    const std::string Alphabet = "<<<>>/!?-D[] \"=ab\x1a\n"s;
    for (int Document = 0; Document < 300; ++Document) {
        std::string Input(2 + Random() % 400, ' ');
        for (char& Byte : Input)
            Byte = Alphabet[Random() % Alphabet.size()];
        CheckRandomCuts(Input, Random, 5, 12);
    }
}

// A source that fails at an offset, as a broken disk does.
class TFailingInput final : public TSeekableInput {
public:
    TFailingInput(std::string_view Bytes, std::uint64_t FailAt) : Bytes(Bytes), FailAt(FailAt) {}
    std::size_t ReadAt(std::uint64_t Offset, char* Buffer, std::size_t Size) override {
        if (Offset + Size > FailAt && Offset < Bytes.Size())
            throw EInOutError(TInOutCode::AccessDenied);
        return Bytes.ReadAt(Offset, Buffer, Size);
    }
    std::uint64_t Size() const override { return Bytes.Size(); }

private:
    TMemoryInput Bytes;
    std::uint64_t FailAt;
};

TEST(Chunked, ReadFailureOnAnyThreadIsThrown) {
    const std::string Input = TeachersXml(3000);
    for (const std::uint64_t FailAt : {std::uint64_t{10}, Input.size() / 2, Input.size() - 5}) {
        TFailingInput Failing(Input, FailAt);
        TText Html;
        TText Log;
        EXPECT_THROW(ConvertChunked(Failing, Html, Log, {4, 4096, {}, 1024, 0}), EInOutError);
    }
}

// A target that takes its time and keeps every byte it is given, so that a write still reading a
// chunk's text after the text was given back or reused is what the sanitizers or the bytes show.
class TSlowTarget final : public TBlockTarget {
public:
    explicit TSlowTarget(int RefuseFrom = std::numeric_limits<int>::max()) noexcept
        : RefuseFrom(RefuseFrom) {}
    int Write(const char* Bytes, std::size_t Size) noexcept override {
        std::this_thread::sleep_for(Delay);
        Written.append(Bytes, Size);
#ifdef _WIN32
        constexpr int Refusal = 112; // ERROR_DISK_FULL
#else
        constexpr int Refusal = ENOSPC;
#endif
        return ++Calls >= RefuseFrom ? Refusal : 0;
    }
    std::string Written; // read once the sink is closed
    std::chrono::milliseconds Delay{2};

private:
    const int RefuseFrom;
    int Calls = 0;
};

// Through file sinks, whose writers read each part where it lies, the texts are the one-thread
// conversion's, also where whole parts make no page text.
TEST(Chunked, FileSinksWriteTheWholeConversion) {
    const std::string Teachers = TeachersXml(400);
    std::string Input = Teachers.substr(0, Teachers.rfind("</example>"));
    std::string Filler;
    for (int I = 0; I < 1000; ++I)
        Filler += "<o></o>";
    for (std::size_t At = Input.find("<teacher>"), Count = 0; At != std::string::npos;
         At = Input.find("<teacher>", At + 1))
        if (++Count % 2 == 0) {
            Input.insert(At, Filler);
            At += Filler.size();
        }
    Input += "</example>\n";
    TMemoryInput Bytes(Input);
    // The page's writer lags behind the log's, so that the join reuses what it lent the page as
    // soon as the page's writer lets it.
    TSlowTarget HtmlTarget, LogTarget;
    LogTarget.Delay = std::chrono::milliseconds(0);
    TOutputFile Html(HtmlTarget, TOutputFile::TWriter::Thread);
    TOutputFile Log(LogTarget, TOutputFile::TWriter::Thread);
    ConvertChunked(Bytes, Html, Log, {4, 4096, {}, 1024, 0});
    Html.Close();
    Log.Close();
    const TConversion Whole = Convert(Input);
    EXPECT_SAME_BYTES(HtmlTarget.Written, Whole.Html);
    EXPECT_SAME_BYTES(LogTarget.Written, Whole.Log);
}

// The log's disk is full while the page's writer still reads a chunk's text where it lies: the
// failure is thrown once that read has ended.
TEST(Chunked, SinkFailureIsThrownOnceNoTextIsRead) {
    const std::string Input = TeachersXml(3000);
    TMemoryInput Bytes(Input);
    TSlowTarget HtmlTarget, LogTarget(1);
    TOutputFile Html(HtmlTarget, TOutputFile::TWriter::Thread);
    TOutputFile Log(LogTarget, TOutputFile::TWriter::Thread);
    EXPECT_THROW(ConvertChunked(Bytes, Html, Log, {4, 4096, {}, 1024, 0}), EInOutError);
}

// An input whose reads take their time, which counts how many threads read it at once.
class TSlowInput final : public TSeekableInput {
public:
    explicit TSlowInput(std::string_view Bytes) : Bytes(Bytes) {}
    std::size_t ReadAt(std::uint64_t Offset, char* Buffer, std::size_t Size) override {
        const int Now = ++Reading;
        for (int Seen = Most.load(); Now > Seen && !Most.compare_exchange_weak(Seen, Now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --Reading;
        return Bytes.ReadAt(Offset, Buffer, Size);
    }
    std::uint64_t Size() const override { return Bytes.Size(); }
    std::atomic<int> Most{0};

private:
    TMemoryInput Bytes;
    std::atomic<int> Reading{0};
};

// Where the join waits for the conversion, more chunks are let in flight, up to GrowTo and no
// further; without GrowTo, no more than InFlight, and none more where a chunk waited at its bound
// for the front to convert a long construct.
TEST(Chunked, ChunksInFlightGrowWhileTheJoinWaits) {
    std::string Comment = "<example><!--";
    for (int I = 0; I < 200000; ++I)
        Comment += "<b>";
    Comment += "--><name>x</name></example>";
    const struct {
        const char* Title;
        std::string Input;
        std::size_t GrowTo;
        std::size_t Held;
        int Most;  // chunks read at once, at most
        bool Grow; // more than InFlight's
    } Cases[] = {
        {"teachers", TeachersXml(20000), 0, 0, 2, false},
        // The last chunk in flight waits for the next one to start before it reads on past its
        // end, so one fewer read at once.
        {"teachers, growing", TeachersXml(20000), 6, 0, 5, true},
        {"a long comment", Comment, 6, 4096, 2, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Title);
        TSlowInput Slow(Case.Input);
        TText Html;
        TText Log;
        TChunking How{6, 8192, {}, 1024, 2, Case.Held};
        How.GrowTo = Case.GrowTo;
        ConvertChunked(Slow, Html, Log, How);
        const TConversion Whole = Convert(Case.Input);
        EXPECT_SAME_BYTES(std::string(Html.View()), Whole.Html);
        EXPECT_SAME_BYTES(std::string(Log.View()), Whole.Log);
        EXPECT_LE(Slow.Most.load(), Case.Most);
        if (Case.Grow) {
            EXPECT_GT(Slow.Most.load(), 2);
        }
    }
}

// A file read from where its position was, by several threads at once at their offsets.
// A byte 26 ends the document: bytes after it that cannot be read fail nothing, as the
// one-thread conversion never reads them, on whichever thread they are met. (It reads the rest
// of the 64 KiB block that holds the 26, hence the failures from one block on.)
TEST(Chunked, ReadFailureAfterTheDocumentEndsIsNone) {
    const std::string Document = TeachersXml(3000) + "\x1a";
    const std::string Input = Document + std::string(std::size_t{1} << 20, '<');
    const TConversion Whole = Convert(Document);
    for (const std::uint64_t FailAt :
         {Document.size() + 70'000, Input.size() / 2, Input.size() - 5}) {
        TFailingInput Failing(Input, FailAt);
        TText Html;
        TText Log;
        ASSERT_NO_THROW(ConvertChunked(Failing, Html, Log, {4, 4096, {}, 1024, 0}))
            << "failing from " << FailAt;
        EXPECT_TRUE(Html.View() == Whole.Html);
        EXPECT_TRUE(Log.View() == Whole.Log);
    }
}

TEST(Chunked, FileFromItsPosition) {
    const std::string Input = TeachersXml(4000);
    const std::string Lead = "lead bytes that are not read <example>";
    TTempFolder Temp;
    const std::string Name = (Temp.Path / "in.xml").string();
    std::ofstream(Name, std::ios::binary) << Lead << Input;
    TFileSource File(Name);
    char Skipped[64];
    ASSERT_EQ(File.Read(Skipped, Lead.size()), Lead.size());
    std::uint64_t Start = 0;
    ASSERT_TRUE(OSFile::Position(File.Handle(), Start));
    EXPECT_EQ(Start, Lead.size());
    TFileInput From(File.Handle(), Start, OSFile::FileSize(File.Handle()) - Start);
    EXPECT_EQ(From.Size(), Input.size());
    TText Html;
    TText Log;
    ConvertChunked(From, Html, Log, {4, 8192, {}, 1024, 0});
    const TConversion Whole = Convert(Input);
    EXPECT_SAME_BYTES(Html.View(), Whole.Html);
    EXPECT_SAME_BYTES(Log.View(), Whole.Log);
}

#ifndef _WIN32
// The cores counted are those the thread may run on, not all the machine's.
TEST(Chunked, ThreadsFollowTheCoresAllowed) {
    unsigned Counted = 0;
    std::thread([&Counted] {
        cpu_set_t Set;
        CPU_ZERO(&Set);
        ASSERT_EQ(sched_getaffinity(0, sizeof Set, &Set), 0);
        int First = 0;
        while (!CPU_ISSET(First, &Set))
            ++First;
        CPU_ZERO(&Set);
        CPU_SET(First, &Set);
        ASSERT_EQ(sched_setaffinity(0, sizeof Set, &Set), 0);
        Counted = OSThread::UsableCores();
    }).join();
    EXPECT_EQ(Counted, 1u);
}
#endif

// The threads follow where the texts go and what the caller allows, of the cores there are; a
// small file, or one thread, takes the one-thread conversion.
TEST(Chunked, PlanFollowsWhereTheTextsGo) {
    TTempFolder Temp;
    const std::string Large = (Temp.Path / "large.xml").string();
    const std::string Small = (Temp.Path / "small.xml").string();
    std::ofstream(Large, std::ios::binary) << std::string(std::size_t{16} << 20, ' ');
    std::ofstream(Small, std::ios::binary) << TeachersXml(10);
    const TFileSource File(Large);
    const unsigned Cores = OSThread::UsableCores();
    if (Cores < 2) GTEST_SKIP() << "needs two cores";
    const struct {
        TTextsGo Where;
        unsigned Most;
        unsigned Threads;
        std::size_t InFlight;
        std::size_t GrowTo;
    } Cases[] = {
        {TTextsGo::ToFiles, 0, std::min(Cores, 6u), 0, Cores > 2 ? std::min(Cores, 6u) + 2 : 0},
        {TTextsGo::ToFiles, 2, 2, 0, 0},
        {TTextsGo::ToMemory, 0, std::min(Cores, 8u), std::min(Cores, 8u) + 2, 0},
        {TTextsGo::ToMemory, 2, 2, 4, 0},
    };
    for (const auto& Case : Cases) {
        const std::optional<TChunkPlan> Plan = PlanChunks(File.Handle(), Case.Where, Case.Most);
        ASSERT_TRUE(Plan);
        EXPECT_EQ(Plan->How.Threads, Case.Threads);
        EXPECT_EQ(Plan->How.InFlight, Case.InFlight);
        EXPECT_EQ(Plan->How.GrowTo, Case.GrowTo);
        EXPECT_EQ(Plan->Input.Size(), std::uint64_t{16} << 20);
    }
    EXPECT_FALSE(PlanChunks(File.Handle(), TTextsGo::ToFiles, 1));
    EXPECT_FALSE(PlanChunks(TFileSource(Small).Handle(), TTextsGo::ToMemory));
}

TEST(Chunked, PaysOnlyForLargeInputsOnSeveralThreads) {
    EXPECT_FALSE(ChunkingPays(std::uint64_t{1} << 30, 1));
    EXPECT_FALSE(ChunkingPays(std::uint64_t{1} << 20, 8));
    EXPECT_TRUE(ChunkingPays(std::uint64_t{1} << 30, 2));
}

} // namespace
