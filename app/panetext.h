// How the converter's byte texts are shown in a pane and written back from it.
#pragma once

#include <QString>
#include <QTextBlock>
#include <QTextDocument>

#include <string>
#include <string_view>

// A pane holds lines separated by CR LF. In the pane's document each line is one block; a lone
// LF inside a line is kept as U+2028 and a lone CR as this private-use character, so that both
// come back unchanged when the line is written out.
inline constexpr QChar LoneCarriageReturn = QChar(0xE00D);

// What an empty pane holds once Bytes is appended to it as one line: Bytes and a line end, both
// cut at the first byte 0; decoded as UTF-8 with each invalid sequence shown as one "?"; split
// into blocks at CR LF.
QString PaneTextFromBytes(std::string_view Bytes);

// The pane's lines: its blocks, less a last empty block (the place after a final CR LF).
int PaneLineCount(const QTextDocument& Document);

// The bytes of a line as they are saved, without the line end.
std::string PaneLineBytes(const QTextBlock& Line);
