#include "panejoin.h"

#include "panetext.h"
#include "progressdialog.h"
#include "textpane.h"

namespace {

struct TTextLines {
    bool Clean = false; // the text is pane text as it stands, and Starts are its line starts
    std::vector<std::size_t> Starts;
};

struct TLines final : TChunkWork {
    TTextLines Html;
    TTextLines Log;
};

// Adds the part from From on of Block, which Parts takes over, with its line starts where they
// are known.
void AddTo(TPaneBuilder& Parts, TText::TBlock Block, std::size_t From,
           const std::vector<std::size_t>* Starts) {
    if (Starts)
        Parts.Add(Block.Data, From, Block.Size, Block.Capacity, *Starts);
    else
        Parts.Add(Block.Data, From, Block.Size, Block.Capacity);
}

TTextLines FindLines(const TText& Text) {
    TTextLines Found;
    Found.Clean = IsPaneText(Text.View(), Found.Starts);
    return Found;
}

} // namespace

TSideBuilder::TSideBuilder(TPaneBuilder Made) : Parts(std::move(Made)) {
    Alone = !Worker.Start(*this);
}

void TSideBuilder::Make(TPart& Part) {
    AddTo(Parts, {Part.Block.release(), Part.Size, Part.Capacity}, Part.From,
          Part.Known ? &Part.Starts : nullptr);
}

void TSideBuilder::Add(TText::TBlock Block, std::size_t From, std::vector<std::size_t> Starts,
                       bool Known) {
    TPart Part{TOwnedBlock(Block.Data), From, Block.Size, Block.Capacity, std::move(Starts), Known};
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
        Hold.unlock();
        std::exception_ptr Caught;
        try {
            if (!Failed) Make(Part);
        } catch (...) {
            Caught = std::current_exception();
        }
        Part = {};
        Hold.lock();
        if (Caught) Failure = Caught;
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

TPaneJoin::TPaneJoin(TProgress& Progress, std::size_t Lines)
    : Progress(Progress), HtmlParts(TTextPane::Builder(Lines)),
      LogParts(TTextPane::Builder(Lines)) {}

std::unique_ptr<TChunkWork> TPaneJoin::Prepare(const TText& Html, const TText& Log) {
    auto Found = std::make_unique<TLines>();
    Found->Html = FindLines(Html);
    Found->Log = FindLines(Log);
    return Found;
}

void TPaneJoin::Take(TText& Html, std::size_t HtmlFrom, TText& Log, std::size_t LogFrom,
                     TChunkWork* Work, std::uint64_t Converted) {
    auto* Found = static_cast<TLines*>(Work);
    TTextLines None;
    TTextLines& LogLines = Found ? Found->Log : None;
    LogParts.Add(Log.Release(), LogFrom, std::move(LogLines.Starts), LogLines.Clean);
    AddTo(HtmlParts, Html.Release(), HtmlFrom,
          Found && Found->Html.Clean ? &Found->Html.Starts : nullptr);
    Progress.Reached(Converted);
}

std::pair<TPaneBuffer, TPaneBuffer> TPaneJoin::Finish() {
    TPaneBuffer Log = LogParts.Finish();
    return {HtmlParts.Finish(), std::move(Log)};
}
