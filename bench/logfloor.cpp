// The floor of any conversion that writes its log with write(): one thread that writes
// LOG_BYTES bytes to a new file LOG from one buffer that stays in the cache, and does nothing
// else. The kernel takes one file's writes one at a time, so no design can write the log faster.
//   logfloor LOG LOG_BYTES [BLOCK_BYTES [handed]]
// With "handed", the floor of a design whose log is made on other cores than the one that writes
// it, as the parts are: a thread fills each block of a ring of them, and the writing thread
// writes each once it is filled, from memory another core wrote last.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// As many blocks as the parts keep in flight and lent to the writer.
constexpr std::size_t Ring = 6;

bool WriteAll(int File, const char* Bytes, std::size_t Size) {
    while (Size > 0) {
        const ssize_t Written = ::write(File, Bytes, Size);
        if (Written <= 0) return false;
        Bytes += Written;
        Size -= static_cast<std::size_t>(Written);
    }
    return true;
}

bool FromOneBuffer(int Log, std::size_t Left, std::size_t BlockBytes) {
    const std::vector<char> Block(BlockBytes, 'x');
    for (; Left > 0; Left -= std::min(Left, BlockBytes))
        if (!WriteAll(Log, Block.data(), std::min(Left, BlockBytes))) return false;
    return true;
}

bool Handed(int Log, std::size_t Left, std::size_t BlockBytes) {
    std::vector<std::vector<char>> Blocks(Ring, std::vector<char>(BlockBytes));
    const std::size_t Count = (Left + BlockBytes - 1) / BlockBytes;
    std::mutex Lock;
    std::condition_variable Changed;
    std::size_t Filled = 0, Written = 0; // blocks, under Lock
    std::thread Maker([&] {
        for (std::size_t I = 0; I < Count; ++I) {
            {
                std::unique_lock<std::mutex> Hold(Lock);
                Changed.wait(Hold, [&] { return I < Written + Ring; });
            }
            std::memset(Blocks[I % Ring].data(), 'a' + static_cast<int>(I % 26), BlockBytes);
            {
                const std::lock_guard<std::mutex> Hold(Lock);
                ++Filled;
            }
            Changed.notify_all();
        }
    });
    bool Good = true;
    for (std::size_t I = 0; I < Count && Good; ++I) {
        {
            std::unique_lock<std::mutex> Hold(Lock);
            Changed.wait(Hold, [&] { return Filled > I; });
        }
        const std::size_t Size = std::min(Left, BlockBytes);
        Good = WriteAll(Log, Blocks[I % Ring].data(), Size);
        Left -= Size;
        {
            const std::lock_guard<std::mutex> Hold(Lock);
            ++Written;
        }
        Changed.notify_all();
    }
    if (!Good) {
        const std::lock_guard<std::mutex> Hold(Lock);
        Written = Count; // lets the maker run to its end
    }
    Changed.notify_all();
    Maker.join();
    return Good;
}

} // namespace

int main(int argc, char** argv) {
    const bool IsHanded = argc == 5 && std::strcmp(argv[4], "handed") == 0;
    if (argc < 3 || argc > 5 || (argc == 5 && !IsHanded)) {
        std::fprintf(stderr, "usage: %s LOG LOG_BYTES [BLOCK_BYTES [handed]]\n", argv[0]);
        return 2;
    }
    const std::size_t Left = std::strtoull(argv[2], nullptr, 10);
    const std::size_t BlockBytes = argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : 1 << 20;
    if (BlockBytes == 0) return 2;
    const int Log = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Log < 0) return 1;
    const bool Good =
        IsHanded ? Handed(Log, Left, BlockBytes) : FromOneBuffer(Log, Left, BlockBytes);
    return ::close(Log) == 0 && Good ? 0 : 1;
}
