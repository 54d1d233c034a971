// The window's join of a conversion in chunks: each chunk's texts become pieces of the panes'
// texts where they lie, as they come, while the threads convert the chunks after them.
#pragma once

#include "chunked.h"
#include "panebuffer.h"
#include "worker.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TProgress;

// What the thread that made a text found of it.
struct TTextLines {
    bool Clean = false; // the text is pane text as it stands, and Starts are its line starts
    std::vector<std::size_t> Starts;
    std::optional<TUtf16Counts> Counts; // where a clean text is counted
};

// Makes one text's parts into pieces on a thread of its own, in the order they are given, so
// that two texts are indexed side by side; where no thread can be had, each part is made as it
// is given. The line index's pages cost, at their first write, about as much as the rest of it.
class TSideBuilder {
public:
    explicit TSideBuilder(TPaneBuilder Parts);
    ~TSideBuilder() { Worker.Stop(); } // parts not yet made are dropped
    TSideBuilder(const TSideBuilder&) = delete;
    TSideBuilder& operator=(const TSideBuilder&) = delete;

    // As TPaneBuilder::Add, with what Lines holds where the block's bytes are pane text.
    void Add(TText::TBlock Block, std::size_t From, TTextLines Lines);
    // Once every part is made: the text, or what failed on the way thrown.
    TPaneBuffer Finish();

    void Run(); // the thread's loop

private:
    struct TPart {
        TOwnedBlock Block;
        std::size_t From;
        std::size_t Size;
        std::size_t Capacity;
        TTextLines Lines;
    };
    void Make(TPart& Part);

    TPaneBuilder Parts;
    std::deque<TPart> Queue; // under Worker.Lock, as are the two below
    std::size_t Pending = 0;
    std::exception_ptr Failure;
    bool Alone = false; // no thread: parts are made on the caller's
    TWorker Worker;
};

// Each chunk's texts are checked on the thread that made them, while they are in its cache, and
// where they are pane text already, as they nearly always are, their line starts are found
// there too, and with CountUtf16 their UTF-16 counts, which a screen reader's first question
// would otherwise count in the whole text. The page's parts are then made pieces on the calling
// thread and the log's on one beside it. Progress is told how much of the input is converted after
// each part.
class TPaneJoin final : public TChunkJoin {
public:
    // Lines: about as many lines as each text is expected to have.
    TPaneJoin(TProgress& Progress, std::size_t Lines, bool CountUtf16 = false);

    std::unique_ptr<TChunkWork> Prepare(const TText& Html, const TText& Log) override;
    void Take(TText& Html, std::size_t HtmlFrom, TText& Log, std::size_t LogFrom, TChunkWork* Work,
              std::uint64_t Converted) override;
    // The two texts, once the conversion is done.
    std::pair<TPaneBuffer, TPaneBuffer> Finish();

private:
    TProgress& Progress;
    const bool CountUtf16;
    TPaneBuilder HtmlParts;
    TSideBuilder LogParts;
};
