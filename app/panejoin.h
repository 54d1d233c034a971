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
#include <utility>
#include <vector>

class TProgress;

// Makes one text's parts into pieces on a thread of its own, in the order they are given, so
// that two texts are indexed side by side; where no thread can be had, each part is made as it
// is given. The line index's pages cost, at their first write, about as much as the rest of it.
class TSideBuilder {
public:
    explicit TSideBuilder(TPaneBuilder Parts);
    ~TSideBuilder() { Worker.Stop(); } // parts not yet made are dropped
    TSideBuilder(const TSideBuilder&) = delete;
    TSideBuilder& operator=(const TSideBuilder&) = delete;

    // As TPaneBuilder::Add, with the line starts where Known (and the block's bytes pane text).
    void Add(TText::TBlock Block, std::size_t From, std::vector<std::size_t> Starts, bool Known);
    // Once every part is made: the text, or what failed on the way thrown.
    TPaneBuffer Finish();

    void Run(); // the thread's loop

private:
    struct TPart {
        TOwnedBlock Block;
        std::size_t From;
        std::size_t Size;
        std::size_t Capacity;
        std::vector<std::size_t> Starts;
        bool Known;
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
// there too. The page's parts are then made pieces on the calling thread and the log's on one
// beside it. Progress is told how much of the input is converted after each part.
class TPaneJoin final : public TChunkJoin {
public:
    // Lines: about as many lines as each text is expected to have.
    TPaneJoin(TProgress& Progress, std::size_t Lines);

    std::unique_ptr<TChunkWork> Prepare(const TText& Html, const TText& Log) override;
    void Take(TText& Html, std::size_t HtmlFrom, TText& Log, std::size_t LogFrom, TChunkWork* Work,
              std::uint64_t Converted) override;
    // The two texts, once the conversion is done.
    std::pair<TPaneBuffer, TPaneBuffer> Finish();

private:
    TProgress& Progress;
    TPaneBuilder HtmlParts;
    TSideBuilder LogParts;
};
