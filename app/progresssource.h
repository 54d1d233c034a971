// The input of the window's conversion, read through its progress.
#pragma once

#include "filesource.h"
#include "progressdialog.h"

#include <cstddef>
#include <cstdint>

// Reads From, counting what it read as converted.
class TProgressSource final : public TByteSource {
public:
    TProgressSource(TByteSource& From, TProgress& Progress) noexcept
        : From(From), Progress(Progress) {}

    std::size_t Read(char* Buffer, std::size_t Count) override {
        const std::size_t Got = From.Read(Buffer, Count);
        Done += Got;
        Progress.Reached(Done);
        return Got;
    }

private:
    TByteSource& From;
    TProgress& Progress;
    std::uint64_t Done = 0;
};
