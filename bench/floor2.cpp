// The floor of a conversion that writes its two outputs on two threads: reads INPUT once, then
// writes HTML_BYTES bytes to HTML on one thread and LOG_BYTES bytes to LOG on another, with no
// scanning at all.
//   floor2 INPUT HTML HTML_BYTES LOG LOG_BYTES
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

bool WriteBytes(const char* Name, std::size_t Count, const std::vector<char>& Block) {
    std::FILE* File = std::fopen(Name, "wb");
    if (!File) return false;
    bool Written = true;
    for (std::size_t Left = Count; Left > 0 && Written;) {
        const std::size_t Piece = Left < Block.size() ? Left : Block.size();
        Written = std::fwrite(Block.data(), 1, Piece, File) == Piece;
        Left -= Piece;
    }
    return std::fclose(File) == 0 && Written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: floor2 INPUT HTML HTML_BYTES LOG LOG_BYTES\n");
        return 2;
    }
    std::vector<char> Block(1 << 16, 'x');
    std::FILE* In = std::fopen(argv[1], "rb");
    if (!In) return 1;
    while (std::fread(Block.data(), 1, Block.size(), In) == Block.size()) {
    }
    std::fclose(In);
    bool HtmlDone = false;
    std::thread Html(
        [&] { HtmlDone = WriteBytes(argv[2], std::strtoull(argv[3], nullptr, 10), Block); });
    const bool LogDone = WriteBytes(argv[4], std::strtoull(argv[5], nullptr, 10), Block);
    Html.join();
    return HtmlDone && LogDone ? 0 : 1;
}
