// The floor of any conversion that writes its log with write(): one thread that writes
// LOG_BYTES bytes to a new file LOG from one buffer that stays in the cache, and does nothing
// else. The kernel takes one file's writes one at a time, so no design can write the log faster.
//   logfloor LOG LOG_BYTES [BLOCK_BYTES]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s LOG LOG_BYTES [BLOCK_BYTES]\n", argv[0]);
        return 2;
    }
    std::size_t Left = std::strtoull(argv[2], nullptr, 10);
    const std::size_t BlockBytes = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1 << 20;
    if (BlockBytes == 0) return 2;
    const std::vector<char> Block(BlockBytes, 'x');
    const int Log = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Log < 0) return 1;
    while (Left > 0) {
        const ssize_t Written =
            ::write(Log, Block.data(), Left < Block.size() ? Left : Block.size());
        if (Written <= 0) return 1;
        Left -= static_cast<std::size_t>(Written);
    }
    return ::close(Log) == 0 ? 0 : 1;
}
