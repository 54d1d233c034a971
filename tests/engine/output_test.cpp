// Where the texts go: the string sink the window reads, sinks that hand a text on in blocks as
// it is built, and the file and stream sink, with its writer thread, on real descriptors.
#include "osmemory.h"
#include "outputfile.h"
#include "same_bytes.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

// Found where the enum is declared, as GoogleTest looks for it.
static void PrintTo(TText::TGrowth Growth, std::ostream* Out) {
    *Out << (Growth == TText::TGrowth::Ahead ? "Ahead" : "OnWrite");
}

namespace {

// Pieces of every length up to Longest, as lines and as plain appends, with their bytes
// counting up so that a piece out of place or out of order shows.
template <class Sink>
std::string AppendMixed(Sink& To, std::size_t Longest, int Rounds = 3) {
    std::string Expected;
    char Next = 'a';
    for (int Round = 0; Round < Rounds; ++Round) {
        for (std::size_t Length = 0; Length <= Longest; ++Length) {
            std::string Piece(Length, ' ');
            for (char& Ch : Piece) {
                Ch = Next;
                Next = Next == 'z' ? 'a' : static_cast<char>(Next + 1);
            }
            if ((Length + static_cast<std::size_t>(Round)) % 2 == 0) {
                To.AppendLine(Piece);
                Expected += Piece + "\r\n";
            } else {
                To.Append(Piece);
                Expected += Piece;
            }
        }
    }
    return Expected;
}

TEST(StringSink, EveryFillAndPieceAtTheGrowthPoints) {
    // Lines that end at, before and after each point where the text must grow.
    for (std::size_t Fill = 0; Fill < 300; ++Fill) {
        for (std::size_t Piece = 0; Piece < 300; Piece += (Piece < 260 && Piece > 10) ? 7 : 1) {
            TText Text;
            Text.Append(std::string(Fill, 'f'));
            Text.AppendLine(std::string(Piece, 'p'));
            ASSERT_EQ(Text.View(), std::string(Fill, 'f') + std::string(Piece, 'p') + "\r\n")
                << Fill << " then " << Piece;
        }
    }
}

// A bound that keeps what it is handed and then lowers itself, as the front of a chunked
// conversion does once it hands its text on.
struct TLoweredBound final : TTextBound {
    void Reached(TText& Text) override {
        Sizes.push_back(Text.View().size());
        Handed += Text.View();
        Text.Empty();
        Bound = Lowered;
    }
    std::size_t Lowered = 0;
    std::vector<std::size_t> Sizes;
    std::string Handed;
};

TEST(StringSink, BoundIsReachedWhereverItIsLowered) {
    for (const std::size_t Lowered : {std::size_t{1000}, std::size_t{4096}, std::size_t{5000}}) {
        SCOPED_TRACE(Lowered);
        TLoweredBound Bound;
        Bound.Bound = 10000;
        Bound.Lowered = Lowered;
        TText Text;
        Text.Bind(&Bound);
        std::string Expected;
        for (int I = 0; I < 2000; ++I) {
            const std::string Piece(I % 37, static_cast<char>('a' + I % 26));
            Text.AppendLine(Piece);
            Expected += Piece + "\r\n";
        }
        EXPECT_SAME_BYTES(Bound.Handed + std::string(Text.View()), Expected);
        ASSERT_GT(Bound.Sizes.size(), 2u);
        EXPECT_GT(Bound.Sizes[0], 10000 - 40);
        for (std::size_t I = 1; I < Bound.Sizes.size(); ++I)
            EXPECT_LE(Bound.Sizes[I], Lowered) << I;
        EXPECT_GT(Bound.Sizes[1], Lowered - 40);
    }
}

// The string sink, its memory readied on the first write or ahead by its pager.
class StringSinkGrowth : public ::testing::TestWithParam<TText::TGrowth> {};

TEST_P(StringSinkGrowth, KeepsEveryByteInOrder) {
    TText Text(GetParam());
    const std::string Expected = AppendMixed(Text, 3000);
    EXPECT_EQ(Text.View(), Expected);
}

TEST_P(StringSinkGrowth, KeepsEveryByteOfManyMegabytes) {
    // Past many of the pager's steps and through several moves of the memory, with pieces
    // longer than a step among them.
    TText Text(GetParam());
    std::string Expected;
    std::uint32_t Seed = 7;
    while (Expected.size() < (std::size_t{40} << 20)) {
        Seed = Seed * 1103515245 + 12345;
        const std::size_t Length = Seed % 97 == 0 ? (Seed >> 8) % (3u << 20) : (Seed >> 8) % 200;
        const std::string Piece(Length, static_cast<char>('a' + Seed % 26));
        Text.AppendLine(Piece);
        Expected += Piece + "\r\n";
    }
    EXPECT_SAME_BYTES(Text.View(), Expected);
}

TEST_P(StringSinkGrowth, AssignReplacesTheText) {
    TText Text(GetParam());
    Text.AppendLine("old");
    Text.Assign("new");
    EXPECT_EQ(Text.View(), "new");
    Text.Assign({});
    EXPECT_EQ(Text.View(), "");
    Text.AppendLine({});
    EXPECT_EQ(Text.View(), "\r\n");
}

TEST_P(StringSinkGrowth, ReleaseHandsOverTheTextAndStartsAfresh) {
    TText Text(GetParam());
    for (const std::size_t Longest : {3000, 1000}) {
        const std::string Expected = AppendMixed(Text, Longest);
        const TText::TBlock Block = Text.Release();
        EXPECT_SAME_BYTES(std::string_view(Block.Data, Block.Size), Expected);
        EXPECT_GE(Block.Capacity, Block.Size);
        std::free(Block.Data);
        EXPECT_EQ(Text.View(), "");
    }
    Text.AppendLine("next");
    EXPECT_EQ(Text.View(), "next\r\n");
}

// A piece that needs more than the doubled room is given all it needs, wherever the text
// stands: bytes before it, it and a piece after it are all kept.
TEST_P(StringSinkGrowth, PieceLongerThanTwiceTheRoom) {
    for (const std::size_t Before : {0, 1, 255, 256, 300}) {
        for (const std::size_t Length : {513, 1000, 4097, 3 << 20}) {
            TText Text(GetParam());
            const std::string Head(Before, 'h'), Piece(Length, 'p');
            Text.Append(Head);
            Text.AppendLine(Piece);
            Text.Append("tail");
            ASSERT_TRUE(Text.View() == Head + Piece + "\r\ntail")
                << Before << " bytes, then a piece of " << Length << ": " << Text.View().size()
                << " bytes";
            const TText::TBlock Block = Text.Release();
            EXPECT_GE(Block.Capacity, Block.Size) << "the text ran past its memory";
            std::free(Block.Data);
        }
    }
}

// Two texts exchanged go on growing as each other, and the one with a pager keeps readying
// the memory it now has.
TEST_P(StringSinkGrowth, SwappedTextsGoOnAsEachOther) {
    TText Text(GetParam()), Other;
    std::string Expected = AppendMixed(Text, 3000);
    std::string OtherExpected = AppendMixed(Other, 50, 1);
    for (int Round = 0; Round < 3; ++Round) {
        Text.Swap(Other);
        std::swap(Expected, OtherExpected);
        ASSERT_EQ(Text.View(), Expected);
        ASSERT_EQ(Other.View(), OtherExpected);
        Expected += AppendMixed(Text, 2000, 2);
        OtherExpected += AppendMixed(Other, 100, 1);
    }
    Text.Swap(Text);
    EXPECT_EQ(Text.View(), Expected);
    EXPECT_EQ(Other.View(), OtherExpected);
}

INSTANTIATE_TEST_SUITE_P(Growth, StringSinkGrowth,
                         ::testing::Values(TText::TGrowth::OnWrite, TText::TGrowth::Ahead),
                         [](const auto& Info) {
                             return Info.param == TText::TGrowth::Ahead ? "Ahead" : "OnWrite";
                         });

#ifdef __linux__
// How many of the pages that lie wholly within Size bytes at Bytes are in memory.
std::size_t ResidentPages(const char* Bytes, std::size_t Size) {
    const auto Page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t First = (reinterpret_cast<std::uintptr_t>(Bytes) + Page - 1) & ~(Page - 1);
    const std::uintptr_t Last = (reinterpret_cast<std::uintptr_t>(Bytes) + Size) & ~(Page - 1);
    if (First >= Last) return 0;
    std::vector<unsigned char> In((Last - First) / Page);
    if (::mincore(reinterpret_cast<void*>(First), Last - First, In.data()) != 0) return 0;
    return static_cast<std::size_t>(
        std::count_if(In.begin(), In.end(), [](unsigned char P) { return (P & 1) != 0; }));
}

// Whether this system readies pages at all (older systems cannot).
bool CanReadyPages() {
    const auto Page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* Scratch =
        ::mmap(nullptr, Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Scratch == MAP_FAILED) return false;
    const bool Can = OSMemory::Prefault(static_cast<char*>(Scratch), Page);
    ::munmap(Scratch, Page);
    return Can;
}

// Page faults that this thread has taken so far.
long FaultsTaken() {
    rusage Usage{};
    ::getrusage(RUSAGE_THREAD, &Usage);
    return Usage.ru_minflt;
}

TEST(Prefault, MakesPagesWritableAndKeepsWhatTheyHold) {
    if (!CanReadyPages()) GTEST_SKIP() << "this system cannot ready pages";
    const auto Page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* Scratch =
        ::mmap(nullptr, 4 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(Scratch, MAP_FAILED);
    char* Bytes = static_cast<char*>(Scratch);
    Bytes[0] = 'k';
    // From inside the first page to inside the last: the two pages between are wholly within.
    ASSERT_TRUE(OSMemory::Prefault(Bytes + 1, 3 * Page));
    EXPECT_EQ(ResidentPages(Bytes, 4 * Page), 3u);
    // Writing them now takes no fault: they are present for writing, not merely for reading.
    // They are read first, which a sanitizer's shadow memory may need a fault for.
    volatile char Seen = static_cast<char>(Bytes[Page] | Bytes[2 * Page]);
    EXPECT_EQ(Seen, 0);
    const long Before = FaultsTaken();
    Bytes[Page] = 'a';
    Bytes[2 * Page] = 'b';
    EXPECT_EQ(FaultsTaken(), Before);
    EXPECT_EQ(Bytes[0], 'k');
    ::munmap(Scratch, 4 * Page);
}

TEST(StringSinkAhead, ReadiesPagesAheadOfTheTextAndNoFurther) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's allocator hands out memory that was in use before";
#endif
    if (!CanReadyPages()) GTEST_SKIP() << "this system cannot ready pages";
    constexpr std::size_t MiB = std::size_t{1} << 20;
    TText Text(TText::TGrowth::Ahead);
    const std::string Line(1000, 'x');
    while (Text.View().size() < 40 * MiB)
        Text.AppendLine(Line);
    const std::size_t Size = Text.View().size();
    // Pages the text has not written yet: the pager readies them within moments.
    const auto Page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const char* Ahead = reinterpret_cast<const char*>(
        (reinterpret_cast<std::uintptr_t>(Text.View().data() + Size) + Page - 1) & ~(Page - 1));
    const std::size_t Wanted = 6 * MiB / Page;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ResidentPages(Ahead, 6 * MiB) < Wanted && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ResidentPages(Ahead, 6 * MiB), Wanted);
    // A text holds no more than 8 MiB beyond a plain one, give or take a step and a chunk.
    const TText::TBlock Block = Text.Release();
    const std::size_t Beyond = Size + 11 * MiB;
    ASSERT_GT(Block.Capacity, Beyond + MiB);
    EXPECT_EQ(ResidentPages(Block.Data + Beyond, Block.Capacity - Beyond), 0u);
    // Memory handed over is the new owner's: no page of it is readied afterwards.
    const std::size_t Handed = ResidentPages(Block.Data, Block.Capacity);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ResidentPages(Block.Data, Block.Capacity), Handed);
    std::free(Block.Data);
    // The text's next memory is readied afresh.
    while (Text.View().size() < 20 * MiB)
        Text.AppendLine(Line);
    const char* Next = reinterpret_cast<const char*>(
        (reinterpret_cast<std::uintptr_t>(Text.View().data() + Text.View().size()) + Page - 1) &
        ~(Page - 1));
    const auto NextDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ResidentPages(Next, 6 * MiB) < Wanted && std::chrono::steady_clock::now() < NextDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ResidentPages(Next, 6 * MiB), Wanted);
}
#endif

// A sink whose room falls one byte short of what was asked.
class TShortSink final : public TTextSink {
protected:
    void Overflow(std::size_t More) override { SetBlock(Block, 0, More - 1); }

private:
    char Block[64];
};

TEST(StringSink, TooLittleRoomFailsAnAssertion) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out of this build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TShortSink Sink;
            Sink.AppendLine("abc");
        },
        "More <=");
#endif
}

// Collects what a converter hands on, in blocks of Size bytes, and fails on request.
class TCollector final : public TTextSink {
public:
    explicit TCollector(std::size_t BlockSize = 4096) : Block(BlockSize) {}
    void Flush() override { Take(); }

    std::string Bytes;
    int Pieces = 0;
    bool Fail = false;

protected:
    void Overflow(std::size_t More) override {
        Take();
        if (Block.size() < More) Block.resize(More);
        SetBlock(Block.data(), 0, Block.size());
    }

private:
    void Take() {
        if (Fail) throw EInOutError(TInOutCode::DiskFull);
        if (Filled().empty()) return;
        Bytes.append(Filled());
        ++Pieces;
        SetBlock(Block.data(), 0, Block.size());
    }

    std::vector<char> Block;
};

std::string ManyTeachers(int Count) {
    std::string Xml = "<example>\n";
    for (int I = 0; I < Count; ++I)
        Xml += "  <teacher executive=\"true\">\n    <etrid>" + std::to_string(I) +
               "</etrid>\n    <name>Name</name>\n  </teacher>\n";
    return Xml + "</example>\n";
}

TEST(Streaming, HandsOnTheSameBytesInBlocks) {
    const std::string Input = ManyTeachers(20000);
    const TConversion Whole = Convert(Input);
    TCollector Html, Log;
    SAX Engine;
    Engine.StreamTo(&Html, &Log);
    TMemorySource Source(Input);
    Engine.ParseFrom(Source);
    EXPECT_EQ(Html.Bytes, Whole.Html);
    EXPECT_EQ(Log.Bytes, Whole.Log);
    EXPECT_GT(Log.Pieces, 1);
    // The object's own texts got nothing.
    EXPECT_EQ(Engine.GetString(), "");
    EXPECT_EQ(Engine.GetLog(), "");
}

TEST(Streaming, OneTextStreamedTheOtherKept) {
    const std::string Input = ReadFile(DataFile("example.xml"));
    TCollector Log(7);
    SAX Engine;
    Engine.StreamTo(nullptr, &Log);
    TMemorySource Source(Input);
    Engine.ParseFrom(Source);
    EXPECT_EQ(Engine.GetString(), ReadFile(DataFile("example.html")));
    EXPECT_EQ(Engine.StringView(), ReadFile(DataFile("example.html")));
    EXPECT_EQ(Log.Bytes, ReadFile(DataFile("example.log")));
}

TEST(Streaming, SinkFailureEndsConversion) {
    TCollector Html;
    Html.Fail = true;
    SAX Engine;
    Engine.StreamTo(&Html, nullptr);
    TMemorySource Source("<name>x</name>x");
    try {
        Engine.ParseFrom(Source);
        FAIL() << "nothing thrown";
    } catch (const EInOutError& Error) {
        EXPECT_EQ(Error.ErrorCode, 101);
    }
}

// ---- The file and stream sink on real descriptors.

struct TSinkCase {
    TOutputFile::TWriter Writer;
    std::size_t BlockSize;
};

void PrintTo(const TSinkCase& Case, std::ostream* Out) {
    *Out << (Case.Writer == TOutputFile::TWriter::Thread ? "thread" : "caller") << ", blocks of "
         << Case.BlockSize;
}

class FileSink : public testing::TestWithParam<TSinkCase> {
protected:
    OSFile::THandle CreateFile(const std::string& Name) const {
        return OSFile::Create((Temp.Path / Name).string());
    }
    std::string Contents(const std::string& Name) const {
        return ReadFile((Temp.Path / Name).string());
    }
    TTempFolder Temp;
};

TEST_P(FileSink, WritesEveryByteInOrder) {
    const OSFile::THandle File = CreateFile("out");
    std::string Expected;
    {
        TOutputFile Sink(File, true, GetParam().Writer, GetParam().BlockSize);
        Expected = AppendMixed(Sink, 70);
        Sink.Flush(); // a flush between appends hands on a part block
        Expected += AppendMixed(Sink, 300, 1);
        Sink.Close();
    }
    EXPECT_EQ(Contents("out"), Expected);
}

TEST_P(FileSink, ConversionWrittenAsKeptWhole) {
    const std::string Input = ManyTeachers(3000);
    const TConversion Whole = Convert(Input);
    const OSFile::THandle Html = CreateFile("page"), Log = CreateFile("log");
    {
        TOutputFile HtmlSink(Html, true, GetParam().Writer, GetParam().BlockSize);
        TOutputFile LogSink(Log, true, GetParam().Writer, GetParam().BlockSize);
        SAX Engine;
        Engine.StreamTo(&HtmlSink, &LogSink);
        TMemorySource Source(Input, 1000);
        Engine.ParseFrom(Source);
        HtmlSink.Close();
        LogSink.Close();
    }
    EXPECT_EQ(Contents("page"), Whole.Html);
    EXPECT_EQ(Contents("log"), Whole.Log);
}

// A disk that is full for one write and then has room again: the failed block's text would be
// missing from the middle of the file, so nothing after it may be written.
class TFailsOnceTarget final : public TBlockTarget {
public:
    int Write(const char*, std::size_t) noexcept override {
        ++Calls;
        if (Calls == 2) return Refusal;
        if (Calls > 2) ++AfterFailure;
        return 0;
    }
#ifdef _WIN32
    static constexpr int Refusal = 112; // ERROR_DISK_FULL
#else
    static constexpr int Refusal = ENOSPC;
#endif
    std::atomic<int> Calls{0};
    std::atomic<int> AfterFailure{0};
};

TEST_P(FileSink, NoBlockIsWrittenAfterOneFailed) {
    TFailsOnceTarget Target;
    TOutputFile Sink(Target, GetParam().Writer, GetParam().BlockSize);
    const std::string Line(97, 'x');
    bool Failed = false;
    try {
        for (std::size_t Put = 0; Put < 8 * GetParam().BlockSize + 1000; Put += Line.size() + 2)
            Sink.AppendLine(Line);
        Sink.Close();
    } catch (const EInOutError&) {
        Failed = true;
    }
    ASSERT_TRUE(Failed) << "the failed write was not reported";
    // Handing on or closing later reports the failure again, and writes nothing.
    EXPECT_THROW(Sink.Flush(), EInOutError);
    EXPECT_THROW(Sink.Close(), EInOutError);
    EXPECT_EQ(Target.AfterFailure, 0);
}

// Records each write where it was read from, and refuses the RefuseAt-th, counted from 1.
class TRecordingTarget final : public TBlockTarget {
public:
    int Write(const char* Bytes, std::size_t Size) noexcept override {
        Writes.push_back({Bytes, Size});
        if (Writes.size() == RefuseAt) return TFailsOnceTarget::Refusal;
        Written.append(Bytes, Size);
        return 0;
    }
    std::vector<std::string_view> Writes; // where each write read, not what
    std::string Written;
    std::size_t RefuseAt = 0;
};

// Lent bytes are written from where they lie, in their place among the blocks, and are no
// longer read once Settle has returned.
TEST_P(FileSink, LentBytesAreWrittenWhereTheyLieInOrder) {
    TRecordingTarget Target;
    TOutputFile Sink(Target, GetParam().Writer, GetParam().BlockSize);
    std::string First(3 * GetParam().BlockSize + 5, 'L'), Second = "lent again";
    std::string Expected = AppendMixed(Sink, 40, 1);
    Sink.Lend(First);
    Sink.Lend("");
    Expected += First + AppendMixed(Sink, 40, 1);
    Sink.Lend(Second);
    Sink.Settle();
    Expected += Second;
    EXPECT_EQ(Target.Written, Expected);
    // Blocks may be gone by now: the writes are compared by where they were read, not by what.
    const auto From = [&](const std::string& Lent) {
        return std::count_if(Target.Writes.begin(), Target.Writes.end(), [&](std::string_view W) {
            return W.data() == Lent.data() && W.size() == Lent.size();
        });
    };
    EXPECT_EQ(From(First), 1) << "the first lent bytes were copied or written in pieces";
    EXPECT_EQ(From(Second), 1);
    First.assign(First.size(), 'X');
    Second.assign(Second.size(), 'X');
    Sink.Close();
    EXPECT_EQ(Target.Written, Expected);
}

// A second piece lent while the first is written: Settle(1) waits for the first one alone.
TEST_P(FileSink, SettleWaitsForTheOlderPiecesAlone) {
    struct TGatedTarget final : TBlockTarget {
        int Write(const char* Bytes, std::size_t Size) noexcept override {
            if (std::string_view(Bytes, Size) == "second")
                while (!Open)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::lock_guard<std::mutex> Hold(Lock);
            Written.append(Bytes, Size);
            return 0;
        }
        std::string Got() {
            const std::lock_guard<std::mutex> Hold(Lock);
            return Written;
        }
        std::atomic<bool> Open{false};
        std::mutex Lock;
        std::string Written;
    } Target;
    // The caller's thread writes what it lends at once.
    const bool Threaded = GetParam().Writer == TOutputFile::TWriter::Thread;
    Target.Open = !Threaded;
    // Opens the second write in the end, should Settle wait for it.
    std::promise<void> Finished;
    std::thread Opener([&, Done = Finished.get_future()] {
        Done.wait_for(std::chrono::seconds(2));
        Target.Open = true;
    });
    TOutputFile Sink(Target, GetParam().Writer, GetParam().BlockSize);
    Sink.Lend("first");
    Sink.Lend("second");
    Sink.Settle(1);
    EXPECT_EQ(Target.Got(), Threaded ? "first" : "firstsecond");
    Target.Open = true;
    Sink.Settle();
    EXPECT_EQ(Target.Got(), "firstsecond");
    Finished.set_value();
    Opener.join();
}

// An empty piece counts among the last ones lent: Settle(1) after it waits for the piece lent
// before, as the join does when a chunk made no page text and gives that piece's memory back.
TEST_P(FileSink, SettleCountsAnEmptyPieceAmongTheLastLent) {
    struct TCountingTarget final : TBlockTarget {
        int Write(const char* Bytes, std::size_t Size) noexcept override {
            Written.append(Bytes, Size);
            Done.fetch_add(1, std::memory_order_release);
            return 0;
        }
        std::string Written; // read once everything is settled
        std::atomic<int> Done{0};
    } Target;
    TOutputFile Sink(Target, GetParam().Writer, GetParam().BlockSize);
    // Long enough that its write is still going on when a Settle that does not wait returns.
    const std::string First(std::size_t{4} << 20, 'f');
    Sink.Lend(First);
    Sink.Lend("");
    Sink.Settle(1);
    EXPECT_EQ(Target.Done.load(std::memory_order_acquire), 1);
    Sink.Settle();
    EXPECT_TRUE(Target.Written == First) << Target.Written.size() << " bytes written";
}

TEST_P(FileSink, FailedLentWriteIsRaisedAndNothingAfterIsWritten) {
    TRecordingTarget Target;
    Target.RefuseAt = 2;
    TOutputFile Sink(Target, GetParam().Writer, GetParam().BlockSize);
    bool Failed = false;
    try {
        Sink.Append("a");
        Sink.Lend("refused");
        Sink.Settle();
        Sink.Lend("after");
        Sink.Close();
    } catch (const EInOutError&) {
        Failed = true;
    }
    Sink.Settle();
    ASSERT_TRUE(Failed) << "the failed write was not reported";
    EXPECT_THROW(Sink.Close(), EInOutError);
    EXPECT_EQ(Target.Written, "a");
    EXPECT_EQ(Target.Writes.size(), 2u);
}

// Teachers without end, up to a bound that the test must never reach.
class TEndlessSource final : public TByteSource {
public:
    std::size_t Read(char* Buffer, std::size_t Size) override {
        static constexpr std::string_view Teacher =
            "<teacher><etrid>1</etrid><name>A Name</name><email>a@b.c</email></teacher>\n";
        if (Served >= Bound) return 0;
        for (std::size_t At = 0; At < Size; ++At)
            Buffer[At] = At == 0 && Served == 0 ? '<' : Teacher[(Served + At) % Teacher.size()];
        Served += Size;
        return Size;
    }
    static constexpr std::uint64_t Bound = std::uint64_t{256} << 20;
    std::uint64_t Served = 0;
};

// A conversion whose page cannot be written stops within a few blocks, however long its input.
TEST_P(FileSink, FailingOutputStopsAnEndlessConversion) {
    struct TRefusing final : TBlockTarget {
        int Write(const char*, std::size_t) noexcept override { return TFailsOnceTarget::Refusal; }
    } Refusing;
    struct TDropping final : TBlockTarget {
        int Write(const char*, std::size_t) noexcept override { return 0; }
    } Dropping;
    TEndlessSource Source;
    SAX Engine;
    try {
        TOutputFile Html(Refusing, GetParam().Writer, GetParam().BlockSize);
        TOutputFile Log(Dropping, GetParam().Writer, GetParam().BlockSize);
        Engine.StreamTo(&Html, &Log);
        Engine.ParseFrom(Source);
        ADD_FAILURE() << "the conversion ended without a failure";
    } catch (const EInOutError&) {
    }
    // The page is about as long as the input: a block being written, those queued and the one
    // being filled, and the input block that filled it.
    EXPECT_LT(Source.Served, 8 * GetParam().BlockSize + (std::size_t{1} << 20));
}

#ifndef _WIN32
TEST_P(FileSink, FullDiskIsReported) {
    const int Full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(Full, 0);
    TOutputFile Sink(Full, true, GetParam().Writer, GetParam().BlockSize);
    try {
        for (int I = 0; I < 1000; ++I)
            Sink.AppendLine("a line that will not fit");
        Sink.Close();
        FAIL() << "nothing thrown";
    } catch (const EInOutError& Error) {
        EXPECT_EQ(Error.ErrorCode, 101);
        EXPECT_STREQ(Error.what(), "Disk Full");
    }
}

#endif

// The system refuses the write: POSIX systems with EBADF, Windows with ERROR_ACCESS_DENIED.
TEST_P(FileSink, DescriptorNotOpenForWriting) {
#ifdef _WIN32
    constexpr int Code = 5;
    constexpr const char* Message = "Access denied";
#else
    constexpr int Code = 6;
    constexpr const char* Message = "Invalid file handle";
#endif
    std::ofstream(Temp.Path / "in", std::ios::binary) << "x";
    TOutputFile Sink(OSFile::OpenForReading((Temp.Path / "in").string()), true, GetParam().Writer,
                     GetParam().BlockSize);
    Sink.AppendLine("x");
    try {
        Sink.Close();
        FAIL() << "nothing thrown";
    } catch (const EInOutError& Error) {
        EXPECT_EQ(Error.ErrorCode, Code);
        EXPECT_STREQ(Error.what(), Message);
    }
}

#ifdef _WIN32
// A pipe that holds little, read in small pieces: the writer waits for room again and again.
TEST_P(FileSink, SlowPipeGetsEveryByte) {
    HANDLE ReadEnd = nullptr, WriteEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&ReadEnd, &WriteEnd, nullptr, 4096));
    std::string Expected, Received;
    std::thread Reader([&] {
        char Block[1000];
        DWORD Got = 0;
        while (::ReadFile(ReadEnd, Block, sizeof Block, &Got, nullptr) && Got > 0)
            Received.append(Block, Got);
    });
    {
        TOutputFile Sink(WriteEnd, true, GetParam().Writer,
                         std::max<std::size_t>(GetParam().BlockSize, 100'000));
        for (int I = 0; I < 40; ++I)
            Expected += AppendMixed(Sink, 200, 1);
        Sink.Close();
    }
    Reader.join();
    ::CloseHandle(ReadEnd);
    EXPECT_EQ(Received.size(), Expected.size());
    EXPECT_TRUE(Received == Expected);
}
#else

// Writes to a file, and sends a signal on request to the thread that is writing, if any; the
// lock keeps that thread inside Write while the signal is sent.
class TWatchedTarget final : public TBlockTarget {
public:
    explicit TWatchedTarget(int File) : File(File) {}
    int Write(const char* Bytes, std::size_t Size) noexcept override {
        {
            const std::lock_guard<std::mutex> Hold(Lock);
            Writer = ::pthread_self();
            Writing = true;
        }
        const int Failed = OSFile::WriteAll(File, Bytes, Size);
        const std::lock_guard<std::mutex> Hold(Lock);
        Writing = false;
        return Failed;
    }
    bool Interrupt(int Signal) {
        const std::lock_guard<std::mutex> Hold(Lock);
        return Writing && ::pthread_kill(Writer, Signal) == 0;
    }

private:
    int File;
    std::mutex Lock;
    pthread_t Writer{};
    bool Writing = false;
};

// Signals that interrupt writes to a pipe, read slowly: every write is either interrupted
// before it stores anything or stores only part of its block, on whichever thread writes.
TEST_P(FileSink, InterruptedAndShortWritesAreContinued) {
    struct sigaction Action {
    }, Old{};
    Action.sa_handler = [](int) {};
    ::sigaction(SIGUSR1, &Action, &Old); // no SA_RESTART: a blocked write returns
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    TWatchedTarget Target(Pipe[1]);
    std::string Expected, Received;
    std::atomic<bool> Done{false};
    std::atomic<int> Interrupted{0};
    std::thread Reader([&] {
        char Block[1000];
        for (;;) {
            const ssize_t Got = ::read(Pipe[0], Block, sizeof Block);
            if (Got < 0 && errno == EINTR) continue;
            if (Got <= 0) break;
            Received.append(Block, static_cast<std::size_t>(Got));
            if (!Done && Target.Interrupt(SIGUSR1)) ++Interrupted;
        }
    });
    try {
        // Blocks larger than the pipe holds, so that writes are cut short.
        TOutputFile Sink(Target, GetParam().Writer,
                         std::max<std::size_t>(GetParam().BlockSize, 100'000));
        for (int I = 0; I < 40; ++I)
            Expected += AppendMixed(Sink, 200, 1);
        Sink.Close();
    } catch (const std::exception& Error) {
        ADD_FAILURE() << "a signal made the write fail: " << Error.what();
    }
    Done = true;
    ::close(Pipe[1]);
    Reader.join();
    ::close(Pipe[0]);
    ::sigaction(SIGUSR1, &Old, nullptr);
    EXPECT_GT(Interrupted, 0);
    EXPECT_EQ(Received.size(), Expected.size());
    EXPECT_TRUE(Received == Expected);
}
#endif

INSTANTIATE_TEST_SUITE_P(
    Writers, FileSink,
    testing::Values(TSinkCase{TOutputFile::TWriter::Caller, 1},
                    TSinkCase{TOutputFile::TWriter::Caller, 7},
                    TSinkCase{TOutputFile::TWriter::Caller, TOutputFile::DefaultBlockSize},
                    TSinkCase{TOutputFile::TWriter::Thread, 1},
                    TSinkCase{TOutputFile::TWriter::Thread, 7},
                    TSinkCase{TOutputFile::TWriter::Thread, 4096},
                    TSinkCase{TOutputFile::TWriter::Thread, TOutputFile::DefaultBlockSize}),
    [](const auto& Info) {
        return std::string(Info.param.Writer == TOutputFile::TWriter::Thread ? "Thread"
                                                                             : "Caller") +
               std::to_string(Info.param.BlockSize);
    });

} // namespace
