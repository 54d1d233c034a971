// The floor of a conversion's cost: reads INPUT once and writes HTML_BYTES bytes to HTML and
// LOG_BYTES bytes to LOG, with no scanning at all.
//   floor INPUT HTML HTML_BYTES LOG LOG_BYTES
// Built as floor2 (with FLOOR_TWO_THREADS), it writes the two outputs on two threads at once:
// the floor of a conversion that writes its outputs on threads of their own.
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
        std::fprintf(stderr, "usage: %s INPUT HTML HTML_BYTES LOG LOG_BYTES\n", argv[0]);
        return 2;
    }
    std::vector<char> Block(1 << 16, 'x');
    std::FILE* In = std::fopen(argv[1], "rb");
    if (!In) return 1;
    while (std::fread(Block.data(), 1, Block.size(), In) == Block.size()) {
    }
    std::fclose(In);
    bool HtmlDone = false;
    const auto WriteHtml = [&] {
        HtmlDone = WriteBytes(argv[2], std::strtoull(argv[3], nullptr, 10), Block);
    };
#ifdef FLOOR_TWO_THREADS
    std::thread Html(WriteHtml);
#else
    WriteHtml();
#endif
    const bool LogDone = WriteBytes(argv[4], std::strtoull(argv[5], nullptr, 10), Block);
#ifdef FLOOR_TWO_THREADS
    Html.join();
#endif
    return HtmlDone && LogDone ? 0 : 1;
}
