/*
 * Gathers the texts of converted chunks into two pane texts. Prepare looks for a chunk's line
 * starts and counts; Take then hands over the blocks with those findings, the log to a queue that
 * a second thread empties and the page to a builder on the calling thread; Finish collects both.
 * The queue, the number of parts not yet made and the first failure are shared under the worker's
 * lock.
 */
#include "panejoin.h"

#include "panetext.h"
#include "progressdialog.h"
#include "textpane.h"

namespace {

struct TLines final : TChunkWork {
    TTextLines Html;
    TTextLines Log;
};

// Adds the part from From on of Block, which Parts takes over, with its line starts and UTF-16
// counts where they are known.
void AddTo(TPaneBuilder& Parts, TText::TBlock Block, std::size_t From, const TTextLines* Lines) {
    // The starts found in a text that is not clean are ignored: the builder gets the bare block
    // instead.
    if (Lines && Lines->Clean)
        Parts.Add(Block.Data, From, Block.Size, Block.Capacity, Lines->Starts,
                  Lines->Counts ? &*Lines->Counts : nullptr);
    else
        Parts.Add(Block.Data, From, Block.Size, Block.Capacity);
}

TTextLines FindLines(const TText& Text, bool CountUtf16) {
    TTextLines Found;
    Found.Clean = IsPaneText(Text.View(), Found.Starts);
    if (Found.Clean && CountUtf16) Found.Counts = Utf16CountsOf(Text.View());
    return Found;
}

TPaneBuilder Counting(TPaneBuilder Parts, bool CountUtf16) {
    if (CountUtf16) Parts.CountUtf16();
    return Parts;
}

} // namespace

TSideBuilder::TSideBuilder(TPaneBuilder Made) : Parts(std::move(Made)) {
    Alone = !Worker.Start(*this);
}

void TSideBuilder::Make(TPart& Part) {
    AddTo(Parts, {Part.Block.release(), Part.Size, Part.Capacity}, Part.From, &Part.Lines);
}

void TSideBuilder::Add(TText::TBlock Block, std::size_t From, TTextLines Lines) {
    TPart Part{TOwnedBlock(Block.Data), From, Block.Size, Block.Capacity, std::move(Lines)};
    // Without a thread, a failure leaves from here and not from Finish.
    if (Alone) return Make(Part);
    {
        const std::lock_guard<std::mutex> Hold(Worker.Lock);
        Queue.push_back(std::move(Part));
        ++Pending;
    }
    Worker.Changed.notify_all();
}

void TSideBuilder::Run() {
    std::unique_lock<std::mutex> Hold(Worker.Lock);
    for (;;) {
        Worker.Changed.wait(Hold, [this] { return Worker.Stopping || !Queue.empty(); });
        if (Worker.Stopping) return;
        TPart Part = std::move(Queue.front());
        Queue.pop_front();
        // After a failure the text is of no use: the parts after it are only freed.
        const bool Failed = Failure != nullptr;
        // Making a part can take long, so the lock is let go and Add can queue more meanwhile.
        Hold.unlock();
        std::exception_ptr Caught;
        try {
            if (!Failed) Make(Part);
        } catch (...) {
            Caught = std::current_exception();
        }
        // Whatever the part still owns is freed before the lock is taken again.
        Part = {};
        Hold.lock();
        // Later parts are not made once Failure is set, so the first failure is the one kept.
        if (Caught) Failure = Caught;
        // Lowered after a failure too, or Finish would wait for ever.
        --Pending;
        Worker.Changed.notify_all();
    }
}

TPaneBuffer TSideBuilder::Finish() {
    {
        std::unique_lock<std::mutex> Hold(Worker.Lock);
        Worker.Changed.wait(Hold, [this] { return Alone || Pending == 0; });
    }
    Worker.Stop();
    if (Failure) std::rethrow_exception(Failure);
    return Parts.Finish();
}

TPaneJoin::TPaneJoin(TProgress& Progress, std::size_t Lines, bool CountUtf16)
    : Progress(Progress), CountUtf16(CountUtf16),
      HtmlParts(Counting(TTextPane::Builder(Lines), CountUtf16)),
      LogParts(Counting(TTextPane::Builder(Lines), CountUtf16)) {}

std::unique_ptr<TChunkWork> TPaneJoin::Prepare(const TText& Html, const TText& Log) {
    auto Found = std::make_unique<TLines>();
    Found->Html = FindLines(Html, CountUtf16);
    Found->Log = FindLines(Log, CountUtf16);
    return Found;
}

void TPaneJoin::Take(TText& Html, std::size_t HtmlFrom, TText& Log, std::size_t LogFrom,
                     TChunkWork* Work, std::uint64_t Converted) {
    auto* Found = static_cast<TLines*>(Work);
    // The log goes first, so that its thread works while this one makes the page's part. Work must
    // come from Prepare; where it is null, no findings are passed on.
    LogParts.Add(Log.Release(), LogFrom, Found ? std::move(Found->Log) : TTextLines());
    AddTo(HtmlParts, Html.Release(), HtmlFrom, Found ? &Found->Html : nullptr);
    Progress.Reached(Converted);
}

std::pair<TPaneBuffer, TPaneBuffer> TPaneJoin::Finish() {
    TPaneBuffer Log = LogParts.Finish();
    return {HtmlParts.Finish(), std::move(Log)};
}
