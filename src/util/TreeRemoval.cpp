#include "util/TreeRemoval.h"

#include "util/FileNameBytes.h"

#include <cerrno>
#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>

namespace wisp {

namespace {

// Folders the walk keeps open at once; deeper ones are read into memory and
// closed by the library.
constexpr int kOpenFolders = 16;

// nftw's callback takes no context: the first failure of the walk on this
// thread.
thread_local int t_firstError = 0;

int removeOne(const char* path, const struct stat*, int kind, struct FTW*)
{
    // A folder that could not be read (FTW_DNR) is still tried: it may be
    // empty, and its removal error says why it stays.
    const int result = (kind == FTW_DP || kind == FTW_D || kind == FTW_DNR) ? ::rmdir(path) : ::unlink(path);
    if (result != 0 && errno != ENOENT && t_firstError == 0)
        t_firstError = errno;
    return 0; // go on: remove what can be removed
}

} // namespace

bool removeTree(const QString& path, int* errorNumber)
{
    const QByteArray native = fileNameBytes(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT)
            return true;
        if (errorNumber)
            *errorNumber = err;
        return false;
    }
    t_firstError = 0;
    if (::nftw(native.constData(), removeOne, kOpenFolders, FTW_DEPTH | FTW_PHYS) != 0 && t_firstError == 0)
        t_firstError = errno;
    const int err = t_firstError;
    if (err != 0 && errorNumber)
        *errorNumber = err;
    return err == 0;
}

} // namespace wisp
