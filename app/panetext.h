// How the converter's byte texts become what a pane holds. Pure: no Qt.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Writes to Out what an empty pane holds once Bytes is appended to it as one line: Bytes and a
// line end, both cut at the first byte 0, with each invalid UTF-8 sequence (a byte that cannot
// start a character, or a start byte without all its continuation bytes, with any continuation
// bytes after it) written as one "?". Overlong forms, surrogates and values past U+10FFFF are
// invalid. Out needs room for Bytes.size() + 2 bytes, and may be Bytes.data() itself: no byte is
// written ahead of the bytes read. The result's length is returned. The offset after each CR LF
// written, where a line starts, is appended to LineStarts.
std::size_t ToPaneText(std::string_view Bytes, char* Out, std::vector<std::size_t>& LineStarts);

// The length of the valid UTF-8 sequence that starts Bytes, or 0 when none does.
std::size_t ValidSequence(std::string_view Bytes);
