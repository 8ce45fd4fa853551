/*
 * Ends the process abruptly at a chosen point of a folder swap, leaving on disk exactly what the
 * swap had done by then. Each override passes the real operation to step(), and all kinds of
 * operation share one counter there.
 */
#pragma once

#include "restore/FolderSwap.h"

#include <csignal>

namespace wisp::test {

// Counts a swap's file operations and SIGKILLs the process at one of them
// (counting from 1), just before it or just after it.
class KillingSwapOperations : public SwapFileOperations {
public:
    KillingSwapOperations(int at, bool after) : m_at(at), m_after(after) {}
    bool rename(const QString& f, const QString& t, QString* e) override
    {
        return step([&] { return SwapFileOperations::rename(f, t, e); });
    }
    bool makePrivateFolder(const QString& p, QString* e) override
    {
        return step([&] { return SwapFileOperations::makePrivateFolder(p, e); });
    }
    bool makeFolder(const QString& p, unsigned m, QString* e) override
    {
        return step([&] { return SwapFileOperations::makeFolder(p, m, e); });
    }
    bool removeEmptyFolder(const QString& p, QString* e) override
    {
        return step([&] { return SwapFileOperations::removeEmptyFolder(p, e); });
    }
    bool removeRecursively(const QString& p, QString* e) override
    {
        return step([&] { return SwapFileOperations::removeRecursively(p, e); });
    }

private:
    template <typename Op>
    bool step(Op op)
    {
        // For a rename, a makeFolder and a rename, an m_at of 3 hits the second rename. An m_at of
        // 0 is never hit, because the count is raised before it is compared.
        const bool here = ++m_count == m_at;
        if (here && !m_after)
            std::raise(SIGKILL);
        const bool ok = op();
        // The operation has run by now, whether or not it succeeded. SIGKILL cannot be caught, so
        // no destructor or clean-up follows.
        if (here)
            std::raise(SIGKILL);
        return ok;
    }
    int m_at;
    bool m_after;
    int m_count = 0;
};

} // namespace wisp::test
