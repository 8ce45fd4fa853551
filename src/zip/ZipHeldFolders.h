#pragma once

// A few folders held open by a walk (not part of the public interface).

#include <QHash>

#include <unistd.h>

namespace wisp::zipsupport {

// Open folder descriptors by key, at most `most` of them: holding one more
// closes the one used longest ago. Owns the descriptors it holds.
template <typename Key>
class ZipHeldFolders {
public:
    explicit ZipHeldFolders(qsizetype most) : m_most(most) {}
    ~ZipHeldFolders() { clear(); }
    ZipHeldFolders(const ZipHeldFolders&) = delete;
    ZipHeldFolders& operator=(const ZipHeldFolders&) = delete;

    // The folder held for `key` (marked used), or -1.
    int find(const Key& key)
    {
        const auto held = m_held.find(key);
        if (held == m_held.end())
            return -1;
        held->used = ++m_uses;
        return held->fd;
    }

    // Holds `fd` (taken over; -1 is ignored) for `key`; one already held for
    // it stays, and `fd` is closed.
    void hold(const Key& key, int fd)
    {
        if (fd < 0)
            return;
        if (find(key) >= 0) {
            ::close(fd);
            return;
        }
        if (m_held.size() >= m_most) {
            auto oldest = m_held.begin();
            for (auto it = m_held.begin(); it != m_held.end(); ++it)
                if (it->used < oldest->used)
                    oldest = it;
            ::close(oldest->fd);
            m_held.erase(oldest);
        }
        m_held.insert(key, {fd, ++m_uses});
    }

    void clear()
    {
        for (const Held& held : std::as_const(m_held))
            ::close(held.fd);
        m_held.clear();
    }

private:
    struct Held {
        int fd = -1;
        quint64 used = 0;
    };
    QHash<Key, Held> m_held;
    qsizetype m_most;
    quint64 m_uses = 0;
};

} // namespace wisp::zipsupport
