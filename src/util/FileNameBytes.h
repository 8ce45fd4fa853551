#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace wisp {

// File names as Linux keeps them: bytes, nearly always UTF-8 but not always
// (a Latin-1 "caf\xE9.txt" is as good a name as any). Qt's own conversion
// turns every byte that is not UTF-8 into U+FFFD, so two such names become
// one text and neither leads back to its file. These keep every byte: valid
// UTF-8 decodes as usual, and each byte outside it becomes the lone surrogate
// U+DC80..U+DCFF, which no valid text holds, so the text of a name gives back
// that very name. For a name that is valid UTF-8 both are Qt's conversions.

// A name's (or a path's) bytes as text.
QString fileNameText(QByteArrayView bytes);
// The bytes a text made by fileNameText() came from; any other text in UTF-8.
QByteArray fileNameBytes(QStringView text);
// Whether the text stands for bytes that are not valid UTF-8.
bool holdsRawBytes(QStringView text);
// The text as it is shown to a person: each byte outside UTF-8 as U+FFFD.
QString readableFileName(QStringView text);
// readableFileName() for a name shown on one line (inside a sentence, in a
// row, in a notification), which it must not break: each control character
// and each other character that ends a line written as its escape, in the
// text's own letters, so it reads as plainly as the rest of the name
// wherever it is drawn: a tab as "\t", a line feed as "\n", a carriage
// return as "\r", another control character as "\x" and its two hex digits
// (DEL "\x7f", the C1 controls "\x80".."\x9f"), the line and paragraph
// separators as "\u2028" and "\u2029".
QString inlineFileName(QStringView text);

} // namespace wisp
