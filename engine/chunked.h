// The conversion of a seekable input on several threads. The input is cut into chunks; each chunk
// after the first is converted on its own from the first "<" at or after its nominal start, and
// records where its first passes start. The chunk before it converts on past its end until one
// of its own passes starts where one of those did: from a pass start on, a conversion depends on
// nothing but the offset, so the two agree from there, and the later chunk's text before that
// point is dropped. Where no pass start agrees, the chunk before converts the later chunk's part
// as well. The texts, joined in that order, are the one-thread conversion's, byte for byte.
#pragma once

#include "osfile.h"
#include "passwatch.h"
#include "seekableinput.h"
#include "text.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// How a conversion is cut and run; what a test sets to place the chunks' ends where it wants.
struct TChunking {
    unsigned Threads = 0; // 0: as many as the process has cores (OSThread::UsableCores)
    // Every chunk this many bytes; 0: chunks that grow, each twice the one before, from a first
    // one small enough for the join to start soon to a size that spreads what each chunk's
    // start costs (the two sizes are in chunked.cpp).
    std::uint64_t ChunkSize = 0;
    // When not empty, the nominal starts of the chunks after the first, instead of ChunkSize:
    // ascending, each above 0 and below the input's size.
    std::vector<std::uint64_t> Cuts;
    // How many pass starts each chunk records for the chunk before it, at least 1.
    std::size_t Recorded = 256;
    // How many chunks hold their texts at once, at least 2; 0: the threads and 2 more, at most 4.
    std::size_t InFlight = 0;
    // Where the join takes the front's texts as they are made (TChunkJoin::FrontSink): the most
    // bytes a chunk's text holds before the front hands it on, and before a chunk after the
    // front waits until it is the front; 0: the size in chunked.cpp.
    std::size_t Held = 0;
    // Where more than InFlight: each time the join waits for the chunk it takes next, once past
    // the first chunks, one more chunk may hold its texts, up to this many. The threads convert
    // as fast as the texts are taken and no faster, so that, where the outputs' writes set the
    // pace, no more threads compete with them for memory.
    std::size_t GrowTo = 0;
};

// What a join makes of a chunk's texts on the thread that converted them (TChunkJoin::Prepare).
struct TChunkWork {
    virtual ~TChunkWork() = default;
};

// What takes a chunked conversion's texts, part after part, in order, on the thread that called
// ConvertChunked.
class TChunkJoin {
public:
    virtual ~TChunkJoin() = default;
    // Called on a converting thread, on several at once, with a chunk's whole texts once they
    // are made, for work best done while they are fresh in that thread's cache. What it returns
    // comes to Take with the same texts; a chunk that is not joined drops it.
    virtual std::unique_ptr<TChunkWork> Prepare(const TText& Html, const TText& Log) {
        (void)Html;
        (void)Log;
        return nullptr;
    }
    // The next parts of the two texts: Html's bytes from HtmlFrom on and Log's from LogFrom on,
    // with what Prepare made of the texts. Converted is how many bytes of the input they are
    // made of, counted from its start. Both texts may be taken over (TText::Release); each part
    // comes in texts of its own.
    virtual void Take(TText& Html, std::size_t HtmlFrom, TText& Log, std::size_t LogFrom,
                      TChunkWork* Work, std::uint64_t Converted) = 0;
    // Where the front's text (the log's with Log) may go as it is made, appended on the front's
    // thread while the caller's waits for it, so that no text is held whole however long a
    // construct is; none, to have every text kept whole until Take.
    virtual TTextSink* FrontSink(bool Log) {
        (void)Log;
        return nullptr;
    }
};

// Converts Input as SAX::ParseFrom does, handing its texts to Join. The first failure, of a read
// on any thread or of Join, is thrown once every thread has stopped; what Join got by then is a
// part of each text. Every part but the last ends where a pass of the conversion starts, so
// after a whole line.
void ConvertChunked(TSeekableInput& Input, TChunkJoin& Join, const TChunking& How = {});

// The same, appending the texts to Html and Log and flushing both at the end.
void ConvertChunked(TSeekableInput& Input, TTextSink& Html, TTextSink& Log,
                    const TChunking& How = {});

// Whether an input of Size bytes gains from being converted in chunks on Threads threads.
bool ChunkingPays(std::uint64_t Size, unsigned Threads) noexcept;

// Where a conversion's texts go, which sets how many threads it gains from.
enum class TTextsGo {
    ToFiles,  // to files or streams, as xml2html writes them
    ToMemory, // kept whole, as the window keeps them
};

// How to convert an open file in chunks: its part from its position on, and how to cut it.
struct TChunkPlan {
    TFileInput Input;
    TChunking How;
};

// The one place that decides whether the file File, from its position on, is converted in
// chunks, and on how many threads: as many as gain for texts that go Where, of the cores the
// process may use, and at most Most where Most is not 0. None where one thread does as well: a
// pipe, a device, a small file or one core, which take the one-thread conversion, with the same
// bytes.
std::optional<TChunkPlan> PlanChunks(OSFile::THandle File, TTextsGo Where,
                                     unsigned Most = 0) noexcept;

// A pass start of a chunk: its offset in the input, and how long the chunk's texts were there.
struct TPassStart {
    std::uint64_t Offset;
    std::size_t Html;
    std::size_t Log;
};
