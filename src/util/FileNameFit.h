#pragma once

#include <QString>

#include <functional>

namespace wisp {

// What a file name may take on the file system holding `folder`, in bytes:
// pathconf's name limit, at most 255 (file systems that count UTF-16 units,
// vfat and exFAT, report several times that, and 255 bytes are never more
// than 255 units); 255 when the file system cannot say.
int fileNameLimit(const QString& folder);

// The longest start of `text` that ends between two characters as a reader
// sees them (grapheme clusters: an accent stays with its letter, an emoji
// sequence stays whole) and for which `fits` holds; empty when none does.
// `fits` must hold for every shorter start once it holds for a longer one.
QString leadingCharacters(const QString& text, const std::function<bool(const QString&)>& fits);
// The same for a start of at most `maxBytes` of UTF-8.
QString leadingCharacters(const QString& text, int maxBytes);

// An archive's name as a temporary file beside it carries it, in at most
// `maxBytes` of UTF-8: whole when it fits, else its start (whole characters),
// an ellipsis and ".zip", so that the name still ends in ".zip".
QString archiveNameWithin(const QString& archiveName, int maxBytes);

} // namespace wisp
