// The file and stream sink: the converter's output texts written to a file or a stream in blocks,
// as they are built.
#pragma once

#include "blocktarget.h"
#include "osfile.h"
#include "textsink.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The file and stream sink: a file or stream written with whole blocks, each written in full
// (interrupted and short writes are continued), never through a second buffer.
//
// With TWriter::Thread a thread of its own writes each full block while the next is being
// filled: the block is handed over, not copied, and three blocks go round, so memory stays
// flat however long the text. Lent bytes are written where they are, after what came before.
// Where no thread can be had, the caller's thread writes.
// A failure is raised on the caller's thread at the next block or at Close; "Disk Full" for a
// full disk.
class TOutputFile : public TTextSink {
public:
    enum class TWriter { Caller, Thread };
    static constexpr std::size_t DefaultBlockSize = std::size_t{1} << 20;

    // Creates the file FName, or empties it if it exists.
    explicit TOutputFile(const std::string& FName);
    // Writes to the open file Handle, and closes it at the end when Owns.
    TOutputFile(OSFile::THandle Handle, bool Owns, TWriter Writer = TWriter::Caller,
                std::size_t BlockSize = DefaultBlockSize);
    // Writes to Target, which outlives the sink.
    explicit TOutputFile(TBlockTarget& Target, TWriter Writer = TWriter::Caller,
                         std::size_t BlockSize = DefaultBlockSize);
    // Without Close, what was not written yet is dropped.
    ~TOutputFile() override;

    // Hands the current block to be written, then Bytes; with a writer thread, that thread
    // reads them until Settle says they are written.
    void Lend(std::string_view Bytes) override;
    void Settle(std::size_t Left = 0) noexcept override;
    // Hands the current block to be written.
    void Flush() override;
    // Writes everything and, when owned, closes the file; throws the first failure met.
    void Close();

protected:
    void Overflow(std::size_t More) override;

private:
    struct TBlock {
        std::unique_ptr<char[]> Bytes;
        std::size_t Capacity = 0;
        std::size_t Size = 0;
    };
    class TWriterThread;

    void StartWriter(TWriter Mode);
    // The block to fill next, with room for at least More bytes.
    void TakeBlock(TBlock& Block, std::size_t More);
    // Keeps the first failure, which every later use raises again, and raises it.
    [[noreturn]] void Fail(int Number);

    OSFile::THandle File;
    bool Owned;
    std::optional<THandleTarget> OwnTarget; // when writing to File
    TBlockTarget& Target;
    bool Closed = false;
    std::size_t BlockSize;
    TBlock Own; // the caller's block when it writes itself
    TBlock* Current = nullptr;
    std::unique_ptr<TWriterThread> Writer;
    int Error = 0; // the first failure's system error number
};
