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
// readableFileName() for a name shown inside a sentence, which it must not
// break: each control character shown as its visible sign (a tab as U+2409,
// a line feed as U+240A, ..., DEL as U+2421), and the other characters that
// end a line (C1 controls, the line and paragraph separators) as U+FFFD.
QString inlineFileName(QStringView text);

} // namespace wisp
