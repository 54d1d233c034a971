#include "chunked.h"

#include "osthread.h"
#include "saxunit.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace {

// Below this many bytes a chunk's start costs more than its thread gains.
constexpr std::uint64_t LeastWorthChunking = std::uint64_t{8} << 20;
constexpr unsigned MostThreads = 64;
// Written to files, the threads need go no faster than the writes, which differ from one file
// system to the next. At 3,000,000 teachers, on tmpfs four took as long as writing the log from
// memory that another core wrote, and more took longer; on XFS, whose page cache takes large
// folios, six took 0.66 of four's time, and eight no less than six, with more memory. So up to six
// are started, and as many convert at once as keep the join from waiting (GrowTo).
constexpr unsigned MostWorthThreads = 6;
// Texts kept in memory gain from more: a page of fresh memory costs about as much as writing it,
// and each chunk's texts come in fresh memory. Past this many, making the texts pane text (the
// window's join) sets the pace.
constexpr unsigned MostWorthThreadsInMemory = 8;
// Growing chunks. Each chunk costs its threads about 0.2 ms of processor time, in its start and
// in the waits and wake-ups around it, so that fewer, larger chunks take less: chunks of 256 KiB
// took a fifth more than these, and chunks of 2 MiB 7 % less, with twice the memory. Each
// chunk in flight holds its texts, about three times its size and more in the room they grow
// into, and so do the two parts the join holds for the writers: with these sizes xml2html stays
// within its bound, and more in flight gained nothing.
constexpr std::uint64_t FirstChunk = std::uint64_t{512} << 10;
constexpr std::uint64_t LargestChunk = std::uint64_t{1} << 20;
constexpr std::size_t MostInFlight = 4;
// The join waits for the first chunks whatever sets the pace, while the threads start; and now
// and then for any chunk, whose thread the system ran late. Only a run of waits after the first
// chunks lets more in flight.
constexpr std::size_t WarmUp = 8;
constexpr std::size_t WaitsToGrow = 3;
// What a chunk's text holds at most where the join takes the front's texts as they are made: a
// chunk of teachers makes less, and a long construct no more than this in each text of the
// chunks in flight and of the parts the join holds.
constexpr std::size_t MostHeld = std::size_t{4} << 20;
// The pieces the front's text goes to its sink in, each copied into the sink's block.
constexpr std::size_t Handed = std::size_t{64} << 10;
// Once the front hands its text on, what it holds at most from then on: little enough to be
// still in its core's cache when it is copied.
constexpr std::size_t FrontHeld = std::size_t{256} << 10;

// Thrown where a chunk that waits to be the front is dropped: it ends its conversion.
struct TDroppedChunk {};

// The input from Offset on, as a chunk's conversion reads it.
class TInputFrom final : public TByteSource {
public:
    TInputFrom(TSeekableInput& Input, std::uint64_t Offset) noexcept : Input(Input), At(Offset) {}
    std::size_t Read(char* Buffer, std::size_t Size) override {
        const std::size_t Got = Input.ReadAt(At, Buffer, Size);
        At += Got;
        return Got;
    }

private:
    TSeekableInput& Input;
    std::uint64_t At;
};

// The texts handed to two sinks where they lie: a file sink writes them on a thread of its own.
// The join holds the last two parts of each text that it lent, giving their memory back to the
// chunks in their place, so that each sink has the next part queued while it writes one.
class TSinkJoin final : public TChunkJoin {
public:
    TSinkJoin(TTextSink& Html, TTextSink& Log) noexcept : Html(Html), Log(Log) {}
    ~TSinkJoin() override {
        Html.Settle();
        Log.Settle();
    }
    TSinkJoin(const TSinkJoin&) = delete;
    TSinkJoin& operator=(const TSinkJoin&) = delete;

    TTextSink* FrontSink(bool IsLog) override { return IsLog ? &Log : &Html; }

    void Take(TText& HtmlPart, std::size_t HtmlFrom, TText& LogPart, std::size_t LogFrom,
              TChunkWork*, std::uint64_t) override {
        THeld& Oldest = Held[Next];
        Next = (Next + 1) % Lent;
        Html.Settle(Lent - 1);
        Log.Settle(Lent - 1);
        Oldest.Html.Swap(HtmlPart);
        Oldest.Log.Swap(LogPart);
        Html.Lend(Oldest.Html.View().substr(HtmlFrom));
        Log.Lend(Oldest.Log.View().substr(LogFrom));
    }

private:
    static constexpr std::size_t Lent = 2;
    struct THeld {
        TText Html;
        TText Log;
    };

    TTextSink& Html;
    TTextSink& Log;
    THeld Held[Lent];
    std::size_t Next = 0;
};

// Where a chunk after the first is converted from: its first "<", which the driver's skip takes
// as the end of what comes before it, found before Limit, the next chunk's start. None where
// there is none: the next chunk starts at the same "<", and this one has no pass start of its
// own to give. So bounded, the chunks that start in a long stretch without markup each read their
// own bytes alone. A pass from a pass start depends on nothing before it, so where the skip from
// the chunk's start would have ended earlier (at a byte 26), the passes from this "<" on still
// agree with the conversion's wherever they meet it.
std::optional<std::uint64_t> FirstLess(TSeekableInput& Input, std::uint64_t Begin,
                                       std::uint64_t Limit) {
    constexpr std::size_t Most = std::size_t{64} << 10;
    std::size_t Size = std::size_t{4} << 10; // a "<" is almost always near
    const std::unique_ptr<char[]> Block(new char[Most]);
    for (std::uint64_t At = Begin; At < Limit; Size = Most) {
        const std::size_t Got = Input.ReadAt(
            At, Block.get(), static_cast<std::size_t>(std::min<std::uint64_t>(Size, Limit - At)));
        if (Got == 0) return Begin; // the end, which the conversion from the start reaches
        if (const void* Less = std::memchr(Block.get(), '<', Got))
            return At + static_cast<std::uint64_t>(static_cast<const char*>(Less) - Block.get());
        At += Got;
    }
    return std::nullopt;
}

} // namespace

bool ChunkingPays(std::uint64_t Size, unsigned Threads) noexcept {
    return Threads >= 2 && Size >= LeastWorthChunking;
}

std::optional<TChunkPlan> PlanChunks(OSFile::THandle File, TTextsGo Where, unsigned Most) noexcept {
    unsigned Threads =
        std::min(OSThread::UsableCores(),
                 Where == TTextsGo::ToFiles ? MostWorthThreads : MostWorthThreadsInMemory);
    if (Most > 0) Threads = std::min(Threads, Most);
    const std::uint64_t Size = OSFile::FileSize(File);
    std::uint64_t Start = 0;
    if (Size == 0 || !OSFile::Position(File, Start) || Start >= Size ||
        !ChunkingPays(Size - Start, Threads))
        return std::nullopt;
    TChunkPlan Plan{TFileInput(File, Start, Size - Start), {}};
    Plan.How.Threads = Threads;
    // Kept whole, every chunk's texts are kept anyway: more in flight keeps every thread busy.
    // Written to files, as many as keep up with the writes.
    if (Where == TTextsGo::ToMemory)
        Plan.How.InFlight = Threads + 2;
    else if (Threads + 2 > MostInFlight)
        Plan.How.GrowTo = Threads + 2;
    // Under a limit on the address space that one thread's conversion fits in, but not the texts
    // the chunks may hold (the chunks in flight and the two parts the join holds, two texts each),
    // fewer chunks are let in flight, or the one-thread conversion runs, instead of the chunks'
    // running out of memory. Untouched, the room costs no memory; malloc, unlike new, fails
    // without calling the new-handler.
    const auto Fits = [](std::size_t InFlight) {
        void* Room = std::malloc((InFlight + 2) * 2 * MostHeld);
        std::free(Room);
        return Room != nullptr;
    };
    if (Plan.How.GrowTo > 0 && !Fits(Plan.How.GrowTo)) Plan.How.GrowTo = 0;
    if (!Fits(Plan.How.InFlight ? Plan.How.InFlight : MostInFlight)) return std::nullopt;
    return Plan;
}

// The chunks, the threads that convert them, and the join of their texts on the caller's thread.
//
// Chunks are started in order, each once a pair of texts is free; the caller's thread gives a
// pair back once it has handed its text on, so that only so many chunks' texts are held at once.
// A chunk that reaches the next one before it started waits for it, so that a chunk runs on past
// its end only where the input needs it. On one thread it does not wait: the next chunk's part is
// converted as a part of this one, and that chunk is never started.
//
// Only the caller's thread knows which chunk's text will be used: the chunk it joins next (the
// front). The chunks that the front converted as a part of itself can be used by nobody; while
// the front waits for a chunk to start, they are dropped, so that their texts and threads are
// free to start it.
class TChunker {
public:
    TChunker(TSeekableInput& Input, const TChunking& How, TChunkJoin& Out);
    ~TChunker() { Halt(); }
    TChunker(const TChunker&) = delete;
    TChunker& operator=(const TChunker&) = delete;

    // False when no thread could be had.
    bool Start(unsigned Threads);
    void Join();

private:
    friend class TPassWatch;
    friend class TWorkerThread;

    struct TTexts {
        TText Html;
        TText Log;
    };
    enum class TState { Waiting, Running, Done };
    // A chunk's text at its bound: the front hands it on; a chunk after it waits to be the front.
    struct TBound final : TTextBound {
        void Reached(TText& Text) override { Owner->Reached(Index, IsLog, Text); }

        TChunker* Owner = nullptr;
        std::size_t Index = 0;
        bool IsLog = false;
    };
    struct TChunk {
        std::uint64_t Begin = 0; // the nominal start
        TState State = TState::Waiting;
        // Written by the chunk's thread alone until Published; read by others only after.
        std::vector<TPassStart> Starts;
        bool Published = false;
        std::unique_ptr<TTexts> Texts;
        std::unique_ptr<TChunkWork> Work; // what the join prepared of the texts
        TPassWatch Watch;
        // Once Done: whether the chunk ended the document, and else the chunk and the index of
        // its pass start where this one stopped.
        bool Ended = false;
        std::size_t Next = 0;
        std::size_t NextStart = 0;
        // Under Lock: the chunk not yet started that this one waits for, or none; whether the
        // chunk's text is dropped, and given back once it is done; and whether the join takes
        // this chunk's texts next.
        std::size_t WaitingFor = None;
        bool Garbage = false;
        bool Front = false;
        // Once Done: what ended the chunk's conversion early, if anything. It counts only when
        // the join reaches the chunk: one that the document ended before, or that the chunk
        // before converted as a part of itself, fails nothing, as the one-thread conversion
        // never reads it.
        std::exception_ptr Failure;
        // Under Lock: from where in each text (the page's, the log's) the join takes this
        // chunk's part; once the front hands a text on, the rest is from 0.
        std::size_t From[2] = {0, 0};
        // What each text does at its bound, where the join takes the front's texts.
        TBound Bounds[2];
    };
    static constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
    // A thread that converts chunks until there are none left.
    class TWorkerThread {
    public:
        explicit TWorkerThread(TChunker& Owner) : Owner(Owner) {}
        bool Start() noexcept {
            return Thread.Start(
                [](void* This) -> void* {
                    static_cast<TWorkerThread*>(This)->Owner.Work();
                    return nullptr;
                },
                this);
        }
        void Join() noexcept { Thread.Join(); }

    private:
        TChunker& Owner;
        OSThread::TThread Thread;
    };

    void Work() noexcept;
    void Convert(SAX& Engine, std::size_t Index);
    void Reached(std::size_t Index, bool IsLog, TText& Text);
    void Publish(TChunk& Chunk);
    // Stops every thread and waits for them.
    void Halt() noexcept;
    void Fail(std::exception_ptr Failure) noexcept;
    void WakeAll() noexcept;
    void WaitDone(std::unique_lock<std::mutex>& Hold, const TChunk& Chunk);
    // Waits for the front to be done, dropping what it converted as a part of itself.
    void WaitFront(std::unique_lock<std::mutex>& Hold, std::size_t Front);
    // Under Lock. A dropped chunk's texts are given back once it is done; its pass starts are
    // kept until the caller's thread has passed it, since chunks before it may still read them.
    void Drop(TChunk& Chunk);
    void GiveBack(TChunk& Chunk);
    // Under Lock, once every chunk before Chunk is done.
    static void Pass(TChunk& Chunk);

    TSeekableInput& Input;
    TChunkJoin& Out;
    const std::size_t Recorded;
    const std::size_t GrowTo;
    const bool Streamed; // the join takes the front's texts as they are made
    std::vector<TChunk> Chunks;
    std::vector<std::unique_ptr<TTexts>> FreeTexts;
    std::size_t TextsLeft;    // pairs that may still be made
    std::size_t InFlight = 0; // pairs, made or not
    // The caller's thread alone: the chunks joined, and how many of the last it waited for.
    std::size_t Joined = 0;
    std::size_t Waits = 0;
    // Under Lock: whether a chunk waited at its bound to be the front. A construct that long is
    // converted by the front alone, which more chunks in flight would not speed up.
    bool Held = false;
    std::vector<std::unique_ptr<TWorkerThread>> Threads;

    // Each waits for its own kind of change, so that a change wakes only the threads that wait
    // for it: a wake-up costs as much as converting tens of KiB.
    std::mutex Lock;
    std::condition_variable FrontChanged;    // the caller's thread: a chunk done, or waiting
    std::condition_variable TextsFreed;      // the threads waiting for a pair of texts
    std::condition_variable StartsPublished; // a chunk waiting for a later chunk's pass starts
    std::size_t NextToStart = 0;             // under Lock
    // On one thread, a chunk that waited for the next one to start would wait for ever. Under
    // Lock.
    bool Alone = false;
    std::exception_ptr Failure; // under Lock
    std::atomic<bool> Aborted{false};
};

TChunker::TChunker(TSeekableInput& In, const TChunking& How, TChunkJoin& Out)
    : Input(In), Out(Out), Recorded(std::max<std::size_t>(How.Recorded, 1)), GrowTo(How.GrowTo),
      Streamed(Out.FrontSink(false) && Out.FrontSink(true)) {
    const std::uint64_t Size = Input.Size();
    std::vector<std::uint64_t> Begins{0};
    if (!How.Cuts.empty()) {
        for (const std::uint64_t Cut : How.Cuts)
            if (Cut > Begins.back() && Cut < Size) Begins.push_back(Cut);
    } else {
        const bool Growing = How.ChunkSize == 0;
        std::uint64_t Step = Growing ? FirstChunk : How.ChunkSize;
        for (std::uint64_t Cut = Step; Cut < Size; Cut += Step) {
            Begins.push_back(Cut);
            if (Growing) Step = std::min(Step * 2, LargestChunk);
        }
    }
    Chunks = std::vector<TChunk>(Begins.size());
    const std::size_t Bound = How.Held > 0 ? How.Held : MostHeld;
    for (std::size_t I = 0; I < Chunks.size(); ++I) {
        TChunk& Chunk = Chunks[I];
        Chunk.Begin = Begins[I];
        for (const bool IsLog : {false, true}) {
            TBound& Held = Chunk.Bounds[IsLog];
            Held.Bound = Bound;
            Held.Owner = this;
            Held.Index = I;
            Held.IsLog = IsLog;
        }
        TPassWatch& Watch = Chunk.Watch;
        Watch.Owner = this;
        Watch.Index = I;
        Watch.Base = Chunk.Begin;
        Watch.Target = I + 1;
        if (I + 1 < Begins.size()) Watch.Watch = Begins[I + 1];
    }
    Chunks.front().Front = true;
    TextsLeft = How.InFlight;
}

bool TChunker::Start(unsigned Count) {
    Count = std::clamp(Count, 1u, MostThreads);
    if (TextsLeft == 0) TextsLeft = std::min(std::size_t{Count} + 2, MostInFlight);
    TextsLeft = std::max<std::size_t>(TextsLeft, 2);
    InFlight = TextsLeft;
    // The threads find Alone set as the number started says.
    const std::lock_guard<std::mutex> Hold(Lock);
    for (unsigned I = 0; I < Count; ++I) {
        auto Thread = std::make_unique<TWorkerThread>(*this);
        if (!Thread->Start()) break;
        Threads.push_back(std::move(Thread));
    }
    Alone = Threads.size() == 1;
    return !Threads.empty();
}

void TChunker::Halt() noexcept {
    {
        const std::lock_guard<std::mutex> Hold(Lock);
        Aborted = true;
        for (TChunk& Chunk : Chunks)
            Chunk.Watch.Dropped = true;
    }
    WakeAll();
    for (const auto& Thread : Threads)
        Thread->Join();
    Threads.clear();
}

void TChunker::Fail(std::exception_ptr Failed) noexcept {
    {
        const std::lock_guard<std::mutex> Hold(Lock);
        if (!Failure) Failure = std::move(Failed);
        Aborted = true;
        for (TChunk& Chunk : Chunks)
            Chunk.Watch.Dropped = true;
    }
    WakeAll();
}

void TChunker::WakeAll() noexcept {
    FrontChanged.notify_all();
    TextsFreed.notify_all();
    StartsPublished.notify_all();
}

void TChunker::Work() noexcept {
    auto Engine = std::unique_ptr<SAX>(new (std::nothrow) SAX);
    if (!Engine) return Fail(std::make_exception_ptr(std::bad_alloc()));
    std::unique_lock<std::mutex> Hold(Lock);
    for (;;) {
        TextsFreed.wait(Hold, [this] {
            return Aborted || NextToStart == Chunks.size() || !FreeTexts.empty() || TextsLeft > 0;
        });
        if (Aborted || NextToStart == Chunks.size()) return;
        const std::size_t Index = NextToStart++;
        TChunk& Chunk = Chunks[Index];
        Chunk.State = TState::Running;
        if (!FreeTexts.empty()) {
            Chunk.Texts = std::move(FreeTexts.back());
            FreeTexts.pop_back();
        } else {
            --TextsLeft;
        }
        Hold.unlock();
        try {
            if (!Chunk.Texts) Chunk.Texts = std::make_unique<TTexts>();
            Convert(*Engine, Index);
            if (!Chunk.Watch.Dropped) Chunk.Work = Out.Prepare(Chunk.Texts->Html, Chunk.Texts->Log);
        } catch (...) {
            Chunk.Failure = std::current_exception();
            if (!Chunk.Texts) Fail(Chunk.Failure); // not even the chunk's texts could be had
        }
        Hold.lock();
        Chunk.Published = true;
        Chunk.Watch.Recording = false;
        Chunk.State = TState::Done;
        if (Chunk.Garbage) GiveBack(Chunk);
        FrontChanged.notify_one();
        StartsPublished.notify_all();
    }
}

void TChunker::Convert(SAX& Engine, std::size_t Index) {
    TChunk& Chunk = Chunks[Index];
    TTexts& Texts = *Chunk.Texts;
    Texts.Html.Assign({});
    Texts.Log.Assign({});
    Texts.Html.Bind(Streamed ? &Chunk.Bounds[0] : nullptr);
    Texts.Log.Bind(Streamed ? &Chunk.Bounds[1] : nullptr);
    Chunk.Starts.clear();
    // The first chunk's pass starts are no other chunk's concern.
    Chunk.Watch.Recording = Index > 0;
    std::uint64_t From = Chunk.Begin;
    if (Index > 0 && Index + 1 < Chunks.size()) {
        const std::optional<std::uint64_t> Less =
            FirstLess(Input, Chunk.Begin, Chunks[Index + 1].Begin);
        // No pass start, so never joined: how it would have ended counts for nothing.
        if (!Less) return;
        From = *Less;
    }
    Chunk.Watch.Base = From;
    Engine.StreamTo(&Texts.Html, &Texts.Log);
    TInputFrom Source(Input, From);
    Chunk.Ended = Engine.ParseChunk(Source, Index == 0, Chunk.Watch);
}

void TChunker::Reached(std::size_t Index, bool IsLog, TText& Text) {
    TChunk& Chunk = Chunks[Index];
    // The chunk before may be waiting for these: they are published before any wait here.
    if (Chunk.Watch.Recording) Publish(Chunk);
    std::size_t From;
    {
        std::unique_lock<std::mutex> Hold(Lock);
        if (!Chunk.Front) Held = true;
        StartsPublished.wait(Hold, [&] { return Chunk.Front || Chunk.Watch.Dropped; });
        if (Chunk.Watch.Dropped) throw TDroppedChunk{};
        From = std::exchange(Chunk.From[IsLog], 0);
    }
    // The front: the caller's thread waits for it, and leaves the sink to this one meanwhile.
    TTextSink& Sink = *Out.FrontSink(IsLog);
    const std::string_view Part = Text.View().substr(std::min(From, Text.View().size()));
    for (std::size_t At = 0; At < Part.size(); At += Handed)
        Sink.Append(Part.substr(At, Handed));
    Text.Empty();
    Chunk.Bounds[IsLog].Bound = std::min(Chunk.Bounds[IsLog].Bound, FrontHeld);
}

void TChunker::Publish(TChunk& Chunk) {
    Chunk.Watch.Recording = false;
    {
        const std::lock_guard<std::mutex> Hold(Lock);
        Chunk.Published = true;
    }
    StartsPublished.notify_all();
}

void TPassWatch::Record(std::uint64_t At) {
    TChunker::TChunk& Chunk = Owner->Chunks[Index];
    Chunk.Starts.push_back({At, Chunk.Texts->Html.View().size(), Chunk.Texts->Log.View().size()});
    if (Chunk.Starts.size() == Owner->Recorded) Owner->Publish(Chunk);
}

// From the watched offset on, each pass start is looked up among the target's, which are in
// ascending order. Once this chunk is past the last of them, it converts the target's part too,
// and watches the chunk after.
bool TPassWatch::Check(std::uint64_t At) {
    if (Dropped.load(std::memory_order_relaxed)) return true;
    auto& Chunks = Owner->Chunks;
    TChunker::TChunk& Own = Chunks[Index];
    // The chunk before may be waiting for these: they are published before any wait here.
    if (Recording) Owner->Publish(Own);
    for (;;) {
        TChunker::TChunk& Later = Chunks[Target];
        if (!Known) {
            std::unique_lock<std::mutex> Hold(Owner->Lock);
            const bool Unstarted = Later.State == TChunker::TState::Waiting;
            if (Unstarted && Owner->Alone) {
                // Never started, and no other thread to start it: this chunk converts its part.
                Owner->NextToStart = Target + 1;
                Later.State = TChunker::TState::Done;
                Later.Published = true;
                Later.Starts.clear();
            }
            if (Unstarted && !Owner->Alone) {
                Own.WaitingFor = Target;
                Owner->FrontChanged.notify_one();
            }
            Owner->StartsPublished.wait(Hold, [&] { return Later.Published || Dropped; });
            Own.WaitingFor = TChunker::None;
            if (Dropped) return true;
            Known = true;
            Seen = 0;
        }
        const std::vector<TPassStart>& Starts = Later.Starts;
        while (Seen < Starts.size() && Starts[Seen].Offset < At)
            ++Seen;
        if (Seen < Starts.size()) {
            if (Starts[Seen].Offset != At) return false;
            Own.Next = Target;
            Own.NextStart = Seen;
            return true;
        }
        Known = false;
        if (++Target == Chunks.size()) {
            Watch = std::numeric_limits<std::uint64_t>::max();
            return false;
        }
        Watch = Chunks[Target].Begin;
        if (At < Watch) return false;
    }
}

void TChunker::WaitDone(std::unique_lock<std::mutex>& Hold, const TChunk& Chunk) {
    FrontChanged.wait(Hold, [&] { return Chunk.State == TState::Done || Failure; });
    if (Failure) std::rethrow_exception(Failure);
}

void TChunker::WaitFront(std::unique_lock<std::mutex>& Hold, std::size_t Front) {
    const TChunk& Chunk = Chunks[Front];
    std::size_t Cleared = Front + 1; // the chunks before it are dropped
    for (;;) {
        FrontChanged.wait(Hold, [&] {
            return Chunk.State == TState::Done || Failure ||
                   (Chunk.WaitingFor != None && Chunk.WaitingFor > Cleared);
        });
        if (Failure) std::rethrow_exception(Failure);
        if (Chunk.State == TState::Done) return;
        for (; Cleared < Chunk.WaitingFor; ++Cleared)
            Drop(Chunks[Cleared]);
    }
}

void TChunker::Drop(TChunk& Chunk) {
    if (Chunk.Garbage) return;
    Chunk.Garbage = true;
    Chunk.Watch.Dropped = true;
    if (Chunk.State == TState::Done) GiveBack(Chunk);
    StartsPublished.notify_all(); // its thread may wait for a later chunk's
}

void TChunker::GiveBack(TChunk& Chunk) {
    Chunk.Work.reset();
    if (Chunk.Texts) FreeTexts.push_back(std::move(Chunk.Texts));
    TextsFreed.notify_one();
}

void TChunker::Pass(TChunk& Chunk) {
    std::vector<TPassStart>().swap(Chunk.Starts);
}

void TChunker::Join() {
    std::size_t Current = 0;
    for (;;) {
        std::unique_lock<std::mutex> Hold(Lock);
        TChunk& Chunk = Chunks[Current];
        Waits = Chunk.State == TState::Done ? 0 : Waits + 1;
        if (++Joined > WarmUp && Waits >= WaitsToGrow && !Held && InFlight < GrowTo) {
            ++InFlight;
            ++TextsLeft;
            Waits = 0;
            TextsFreed.notify_one();
        }
        WaitFront(Hold, Current);
        Hold.unlock();
        // Where the chunk stopped: at the document's end, or at a pass start of a later chunk.
        std::uint64_t Converted = Input.Size();
        if (!Chunk.Failure && !Chunk.Ended)
            Converted = std::min(Converted, Chunks[Chunk.Next].Starts[Chunk.NextStart].Offset);
        Out.Take(Chunk.Texts->Html, Chunk.From[0], Chunk.Texts->Log, Chunk.From[1],
                 Chunk.Work.get(), Converted);
        // As the one-thread conversion fails, after the text made until then.
        if (Chunk.Failure) std::rethrow_exception(Chunk.Failure);
        if (Chunk.Ended) break;
        Hold.lock();
        GiveBack(Chunk);
        Pass(Chunk);
        // The chunks between were converted as a part of this one; their texts are dropped.
        for (std::size_t Skipped = Current + 1; Skipped < Chunk.Next; ++Skipped) {
            Drop(Chunks[Skipped]);
            WaitDone(Hold, Chunks[Skipped]);
            GiveBack(Chunks[Skipped]);
            Pass(Chunks[Skipped]);
        }
        Current = Chunk.Next;
        // Published, since this chunk stopped at one of them.
        const TPassStart& From = Chunks[Current].Starts[Chunk.NextStart];
        Chunks[Current].From[0] = From.Html;
        Chunks[Current].From[1] = From.Log;
        Chunks[Current].Front = true;
        StartsPublished.notify_all(); // the new front may wait for this
    }
    Halt();
}

namespace {

// Without a thread of its own, the conversion is the one-thread one.
void ConvertOnThisThread(TSeekableInput& Input, TTextSink& Html, TTextSink& Log) {
    SAX Engine;
    Engine.StreamTo(&Html, &Log);
    TInputFrom Source(Input, 0);
    Engine.ParseFrom(Source);
}

} // namespace

void ConvertChunked(TSeekableInput& Input, TChunkJoin& Join, const TChunking& How) {
    TChunker Chunker(Input, How, Join);
    if (Chunker.Start(How.Threads > 0 ? How.Threads : OSThread::UsableCores()))
        return Chunker.Join();
    TText Html, Log;
    ConvertOnThisThread(Input, Html, Log);
    const std::unique_ptr<TChunkWork> Work = Join.Prepare(Html, Log);
    Join.Take(Html, 0, Log, 0, Work.get(), Input.Size());
}

void ConvertChunked(TSeekableInput& Input, TTextSink& Html, TTextSink& Log, const TChunking& How) {
    TSinkJoin Join(Html, Log);
    TChunker Chunker(Input, How, Join);
    if (!Chunker.Start(How.Threads > 0 ? How.Threads : OSThread::UsableCores()))
        return ConvertOnThisThread(Input, Html, Log);
    Chunker.Join();
    Html.Flush();
    Log.Flush();
}
