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

// The same for a part of such bytes that more parts follow: no line end is written after it, and
// Cut is set when the part was cut at a byte 0, after which the text has nothing more. The line
// starts appended are offsets from Out plus Base. Made pane text one by one, the parts give the
// pane text of the whole where each part but the last ends in an ASCII byte other than CR (see
// EndsAPart): no character and no CR LF then spans two parts.
std::size_t ToPanePart(std::string_view Bytes, char* Out, std::vector<std::size_t>& LineStarts,
                       std::size_t Base, bool& Cut);
// Whether a part that ends with Bytes may be made pane text apart from the parts after it.
bool EndsAPart(std::string_view Bytes) noexcept;

// The length of the valid UTF-8 sequence that starts Bytes, or 0 when none does.
std::size_t ValidSequence(std::string_view Bytes);

// Whether ToPanePart leaves Bytes as they are: valid UTF-8 without a byte 0. While they are, the
// offset after each CR LF, where a line starts, is appended to LineStarts.
bool IsPaneText(std::string_view Bytes, std::vector<std::size_t>& LineStarts);
