#include "zip/ZipLinkJudge.h"

#include "util/LongPaths.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp::zipsupport {

namespace {

// The links one lookup may pass, as the kernel allows.
constexpr int kMostLinks = 40;

std::atomic<quint64> g_steps{0};
std::atomic<quint64> g_diskQueries{0};

void step()
{
    g_steps.fetch_add(1, std::memory_order_relaxed);
}

void askDisk()
{
    step();
    g_diskQueries.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

ZipLinkJudge::ZipLinkJudge(const QByteArray& destination, const QByteArray& allowed)
{
    Node root;
    root.kind = Kind::Folder;
    m_nodes.push_back(root);
    m_destination = resolve(0, destination, 0).node;
    m_allowed = resolve(0, allowed, 0).node;
}

ZipLinkJudge::Work ZipLinkJudge::workDone()
{
    return {g_steps.load(std::memory_order_relaxed), g_diskQueries.load(std::memory_order_relaxed)};
}

int ZipLinkJudge::child(int parent, const QByteArray& name)
{
    const auto key = std::make_pair(parent, name);
    if (const auto found = m_children.constFind(key); found != m_children.cend())
        return *found;
    Node node;
    node.parent = parent;
    node.name = name;
    node.depth = m_nodes[size_t(parent)].depth + 1;
    m_nodes.push_back(std::move(node));
    const int made = int(m_nodes.size() - 1);
    m_children.insert(key, made);
    return made;
}

QByteArray ZipLinkJudge::pathOf(int node) const
{
    std::vector<const QByteArray*> names;
    for (int at = node; at != 0; at = m_nodes[size_t(at)].parent)
        names.push_back(&m_nodes[size_t(at)].name);
    QByteArray path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += '/' + **it;
    return path.isEmpty() ? QByteArrayLiteral("/") : path;
}

namespace {

void closeFolder(int folder)
{
    if (folder >= 0)
        ::close(folder);
}

} // namespace

ZipLinkJudge::Kind ZipLinkJudge::kindOf(int node)
{
    Node& known = m_nodes[size_t(node)];
    if (known.kind != Kind::Unknown)
        return known.kind;
    const Kind parentKind = m_nodes[size_t(known.parent)].kind;
    if (parentKind != Kind::Folder) {
        // Below a name that is not there, or not a folder: taken as written.
        m_nodes[size_t(node)].kind = Kind::Missing;
        return Kind::Missing;
    }
    askDisk();
    QByteArray name;
    const int folder = longpaths::splitPath(pathOf(node), name);
    struct stat st;
    const int result = folder == -1 ? -1 : ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW);
    closeFolder(folder);
    Kind kind = Kind::Missing;
    if (result == 0)
        kind = S_ISDIR(st.st_mode) ? Kind::Folder : S_ISLNK(st.st_mode) ? Kind::Link : Kind::Other;
    m_nodes[size_t(node)].kind = kind;
    return kind;
}

ZipLinkJudge::Lookup ZipLinkJudge::resolve(int from, const QByteArray& text, int nesting)
{
    Lookup out;
    int at = text.startsWith('/') ? 0 : from;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf('/', start);
        if (end < 0)
            end = text.size();
        const QByteArray part = text.mid(start, end - start);
        start = end + 1;
        step();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            at = m_nodes[size_t(at)].parent; // the root's own parent is itself
            continue;
        }
        const int next = child(at, part);
        if (kindOf(next) != Kind::Link) {
            at = next;
            continue;
        }
        const Lookup inner = follow(next, nesting + 1);
        if (inner.node < 0)
            return inner;
        out.hops += 1 + inner.hops;
        if (out.hops > kMostLinks)
            return {};
        at = inner.node;
    }
    out.node = at;
    return out;
}

ZipLinkJudge::Lookup ZipLinkJudge::follow(int link, int nesting)
{
    switch (m_nodes[size_t(link)].state) {
    case LinkState::Resolved:
        return {m_nodes[size_t(link)].target, m_nodes[size_t(link)].hops, false};
    case LinkState::Resolving: // it leads back into itself
    case LinkState::Nowhere:
        return {};
    case LinkState::Unresolved:
        break;
    }
    if (nesting > kMostLinks)
        return {-1, 0, true}; // more links than a lookup may pass, from wherever it began
    askDisk();
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    QByteArray name;
    const int folder = longpaths::splitPath(pathOf(link), name);
    const ssize_t n = folder == -1 ? -1 : ::readlinkat(folder, name.constData(), text.data(), size_t(text.size()));
    closeFolder(folder);
    if (n < 0 || n >= text.size()) {
        m_nodes[size_t(link)].state = LinkState::Nowhere;
        return {};
    }
    text.truncate(n);
    m_nodes[size_t(link)].state = LinkState::Resolving;
    const Lookup lookup = resolve(m_nodes[size_t(link)].parent, text, nesting);
    Node& node = m_nodes[size_t(link)];
    if (lookup.cut) {
        node.state = LinkState::Unresolved;
        return lookup;
    }
    node.state = lookup.node < 0 ? LinkState::Nowhere : LinkState::Resolved;
    node.target = lookup.node;
    node.hops = lookup.hops;
    return lookup;
}

bool ZipLinkJudge::leadsOutside(const QByteArray& folder, const QByteArray& text)
{
    if (!ready())
        return true;
    const Lookup start = resolve(m_destination, folder, 0);
    if (start.node < 0)
        return true;
    const Lookup end = resolve(start.node, text, 0);
    if (end.node < 0)
        return true;
    const int depth = m_nodes[size_t(m_allowed)].depth;
    int at = end.node;
    while (m_nodes[size_t(at)].depth > depth)
        at = m_nodes[size_t(at)].parent;
    return at != m_allowed;
}

} // namespace wisp::zipsupport
