// Bytes of a pane's text as the spans of storage that hold them, in order. The text keeps its
// storage until it is loaded again or cleared, so that an undo step can refer to what an edit
// removed and inserted instead of holding a copy. Pure: no Qt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TSpans {
public:
    TSpans() = default;
    explicit TSpans(std::string_view Bytes) { Append(Bytes); }

    std::size_t Size() const noexcept { return Length; }
    bool Empty() const noexcept { return Length == 0; }
    // None empty.
    const std::vector<std::string_view>& Parts() const noexcept { return Views; }

    // A span that goes on where the last one ends makes that one longer, so that typing a
    // character after another keeps one span.
    void Append(std::string_view Bytes) {
        if (Bytes.empty()) return;
        if (!Views.empty() && Views.back().data() + Views.back().size() == Bytes.data())
            Views.back() = {Views.back().data(), Views.back().size() + Bytes.size()};
        else
            Views.push_back(Bytes);
        Length += Bytes.size();
    }
    void Append(const TSpans& After) {
        for (std::string_view Part : After.Views)
            Append(Part);
    }
    void Prepend(const TSpans& Before) {
        TSpans Joined = Before;
        Joined.Append(*this);
        *this = std::move(Joined);
    }

    std::string Joined() const {
        std::string Bytes;
        Bytes.reserve(Length);
        for (std::string_view Part : Views)
            Bytes.append(Part);
        return Bytes;
    }

private:
    std::vector<std::string_view> Views;
    std::size_t Length = 0;
};
