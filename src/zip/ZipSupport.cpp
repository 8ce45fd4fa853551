/*
 * Low-level helpers for the zip code: file name bytes, positioned reads, thread locales, allocator
 * settings, the umask and a small thread runner. A locale scope swaps the calling thread's locale
 * in its constructor and puts the old one back in its destructor, so scopes must end on the thread
 * that made them, innermost first. The locales, the umask and the allocator settings are set up
 * once, on first use, and then serve the whole process.
 */
#include "zip/ZipSupport.h"
#include "zip/ZipTool.h"
#include "util/FileNameBytes.h"
#include "util/LongPaths.h"

#include <QFile>


#include <algorithm>
#include <limits>
#include <malloc.h>

#include <cerrno>
#include <clocale>
#include <locale.h>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace wisp::zipsupport {

QString errnoText(int errnum) { return QString::fromLocal8Bit(std::strerror(errnum)); }

QByteArray fsPath(const QString& path) { return fileNameBytes(path); }
QString fromFs(const QByteArray& path) { return fileNameText(path); }

QByteArray withoutTrailingSlashes(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

bool readFully(int fd, void* into, size_t size, quint64 offset)
{
    // An offset no file reaches (an archive may state any): nothing to read.
    if (offset > quint64(std::numeric_limits<off_t>::max()) - size)
        return false;
    auto* bytes = static_cast<char*>(into);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the file ended early; the buffer may by then be partly filled.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

namespace {

locale_t utf8Locale()
{
    static locale_t locale = [] {
        locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (!made)
            made = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(0));
        // With neither locale on the system this is null, and LocaleScope then leaves the thread's
        // locale alone.
        return made;
    }();
    return locale;
}

locale_t byteLocale()
{
    static locale_t locale = ::newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    return locale;
}

} // namespace

LocaleScope::LocaleScope(void* locale)
{
    if (locale)
        m_previous = ::uselocale(static_cast<locale_t>(locale));
}

LocaleScope::~LocaleScope()
{
    if (m_previous)
        ::uselocale(static_cast<locale_t>(m_previous));
}

Utf8LocaleScope::Utf8LocaleScope() : LocaleScope(utf8Locale()) {}

ByteLocaleScope::ByteLocaleScope() : LocaleScope(byteLocale()) {}

void tuneAllocatorOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Setting these also stops glibc from adjusting the thresholds by itself.
        mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    });
}

OpenFolderFunction openFolderForListing = &longpaths::openFolder;

unsigned processUmask()
{
    // Read from /proc, since umask() can only tell the mask by changing it, which other threads
    // creating files would feel. 022 stays when the line is absent or not octal.
    static unsigned mask = [] {
        unsigned value = 022;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const unsigned parsed = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        value = parsed;
                    break;
                }
            }
        }
        return value;
    }();
    return mask;
}

void runOnThreads(size_t count, const std::function<void(size_t part)>& work)
{
    std::vector<std::thread> helpers;
    helpers.reserve(count > 0 ? count - 1 : 0);
    for (size_t part = 1; part < count; ++part)
        helpers.emplace_back(work, part);
    // Runs even for a count of 0. The work must not throw: an exception leaving a helper, or
    // leaving here while helpers are not joined, ends the process.
    work(0);
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace wisp::zipsupport
