#pragma once

// Helpers shared by the zip writer, extractor and inspection (not part of the
// public interface).

#include <QByteArray>
#include <QList>
#include <QString>

#include <dirent.h>

#include <functional>

namespace wisp::zipsupport {

// Streaming block for file data and archive I/O.
inline constexpr qsizetype kBlockSize = 256 * 1024;

// The system's text for an errno value.
QString errnoText(int errnum);

// Reads exactly `size` bytes at `offset` of an open file (pread, so no file
// offset moves); false when the file ends first or cannot be read.
bool readFully(int fd, void* into, size_t size, quint64 offset);

// File-system representation of a path and back, every byte kept (FileNameBytes).
QByteArray fsPath(const QString& path);
QString fromFs(const QByteArray& path);

// "/a/b/" -> "/a/b" (but "/" stays).
QByteArray withoutTrailingSlashes(QByteArray path);

// Archive work allocates and frees compressor state for every entry; with the
// allocator's default trimming that returns memory to the system and faults it
// back in each time (several times slower on many small files). Keeps up to
// 1 MiB of freed memory at the end of each of the allocator's arenas instead:
// more than one entry's compressor state, and little enough that the arenas
// the worker threads leave behind do not hold tens of MiB after a big archive
// (the allocator trims a worker thread's arena only on a free, never later).
// Safe to call often.
void tuneAllocatorOnce();

// Runs libarchive in another locale on this thread; restores the thread's
// previous locale when it ends.
class LocaleScope {
public:
    ~LocaleScope();
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

protected:
    explicit LocaleScope(void* locale); // a locale_t; none: the locale stays

private:
    void* m_previous = nullptr;
};

// Name conversions in a UTF-8 locale (names are UTF-8 in the archive and on
// disk), whatever the process locale is.
class Utf8LocaleScope : public LocaleScope {
public:
    Utf8LocaleScope();
};

// The C locale: names are taken as bytes, and none is marked UTF-8. For names
// that are not UTF-8.
class ByteLocaleScope : public LocaleScope {
public:
    ByteLocaleScope();
};

// Opens a folder for listing: longpaths::openFolder (a path of any length)
// unless a test has put another in its place (to make a listing fail where
// file modes cannot, as for root). Only changed while no archive is being
// written.
using OpenFolderFunction = DIR* (*)(const char* path);
extern OpenFolderFunction openFolderForListing;

// Runs work(0) on this thread and work(1) … work(count - 1) on threads of
// their own, and returns once all have ended.
void runOnThreads(size_t count, const std::function<void(size_t part)>& work);

// The process's file-creation mask (read once).
unsigned processUmask();

} // namespace wisp::zipsupport
