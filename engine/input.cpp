#include "input.h"

namespace {

constexpr std::size_t InputBlockSize = std::size_t{64} * 1024;
// Room after the sentinel for one load of sixteen bytes that starts at it.
constexpr std::size_t LoadPadding = 16;

} // namespace

void TInputFile::Assign(TByteSource& From) {
    CountRead();
    Source = &From;
    if (!Buffer) Buffer = std::make_unique<char[]>(InputBlockSize + 1 + LoadPadding);
    Pos = End = Buffer.get();
    *End = EndOfInputChar;
    Ended = false;
    Delivered = 0;
}

void TInputFile::Close() noexcept {
    CountRead();
    Source = nullptr;
    Buffer.reset();
    Pos = End = nullptr;
    Ended = true;
}

bool TInputFile::Refill() {
    if (Ended || !Source) return false;
    std::size_t Got = Source->Read(Buffer.get(), InputBlockSize);
    if (Got == 0) {
        Ended = true;
        return false;
    }
    Delivered += Got;
    Pos = Buffer.get();
    End = Buffer.get() + Got;
    *End = EndOfInputChar; // the sentinel that ends every scan of a block
    return true;
}

// Each byte after the first is looked at once: the scan ends before a byte 26 (the byte before
// it was the last read, with the input then at its end) or at a stop byte (read last). Bytes of
// earlier blocks are gathered in Spill; a text that lies in one block is a view of the block.
TScan TInputFile::ReadAcross(const TStopTable& Stops) {
    Spill.clear();
    if (AtEnd()) return {Hold({}), EndOfInputChar};
    const char* First = Pos;
    const char Head = *Pos++;
    if (Head != EndOfInputChar && Stops.IsMarked(Head)) return {Hold({}), Head};
    const char* At = Pos;
    for (;;) {
        At = FindStop(Stops, At);
        if (At != End) break;
        // The block's last byte is kept only if a byte other than 26 follows it.
        const char Last = End[-1];
        Spill.append(First, static_cast<std::size_t>(End - 1 - First));
        Pos = At;
        if (!Refill() || *Pos == EndOfInputChar) return {Hold(Spill), Last};
        Spill.push_back(Last);
        First = At = Pos;
    }
    const char* Kept = At - 1; // when a 26 is next, the byte before it is read but not kept
    if (*At != EndOfInputChar) Kept = At++;
    Pos = At;
    const std::string_view InBlock(First, static_cast<std::size_t>(Kept - First));
    if (Spill.empty()) return {Hold(InBlock), *Kept};
    Spill.append(InBlock);
    return {Hold(Spill), *Kept};
}

TScan TInputFile::ReadOnAcross(const TStopTable& Stops, char Head) {
    const TScan Scan = ReadAcross(Stops);
    Joined.assign(1, Head).append(Scan.Text.View());
    return {Hold(Joined), Scan.Last};
}

// The same steps as ReadAcross, keeping nothing.
void TInputFile::SkipAcross(const TStopTable& Stops) {
    if (AtEnd()) return;
    const char Head = *Pos++;
    if (Head != EndOfInputChar && Stops.IsMarked(Head)) return;
    for (;;) {
        const char* At = FindStop(Stops, Pos);
        if (At != End) {
            Pos = *At == EndOfInputChar ? At : At + 1;
            return;
        }
        Pos = At;
        if (!Refill() || *Pos == EndOfInputChar) return;
    }
}
