/*
 * Walks paths part by part over a tree of nodes kept in memory, asking the disk only about names
 * whose kind is not yet known and for the folders and link texts it must open or read. resolve()
 * goes through the parts of a text and hands links to follow(), which resolves the link's own text
 * in turn; both move the caller's Place, which owns one open descriptor. The constructor must
 * settle the destination and the allowed folder before leadsOutside() can judge. Nodes are
 * referred to by index, 0 being the root, because the vector holding them grows during a walk.
 */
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

// A question to the disk on a path of `parts` parts.
void askDisk(quint64 parts = 1)
{
    g_steps.fetch_add(parts, std::memory_order_relaxed);
    g_diskQueries.fetch_add(1, std::memory_order_relaxed);
}

// A real folder (never a link in its place) as a place to reach names from.
int openFolderAt(int folder, const char* name)
{
    // O_NOFOLLOW makes this fail if a link has taken the folder's place since its kind was read;
    // O_PATH needs no read permission on the folder.
    return ::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

// ---- a walk's place ----

ZipLinkJudge::Place& ZipLinkJudge::Place::operator=(Place&& other) noexcept
{
    if (this != &other) {
        release();
        // The source is left with -1, so its destructor closes nothing.
        m_node = std::exchange(other.m_node, -1);
        m_folder = std::exchange(other.m_folder, -1);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// Takes ownership of `fd` and closes the one held before, so a caller opens `fd` relative to the
// old folder first.
void ZipLinkJudge::Place::enter(int node, int fd)
{
    release();
    m_node = node;
    m_folder = node;
    m_fd = fd;
}

void ZipLinkJudge::Place::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// ---- the judge ----

ZipLinkJudge::ZipLinkJudge(const QByteArray& destination, const QByteArray& allowed)
{
    // Parent and depth stay 0: the root is its own parent, which ends upward walks there.
    Node root;
    root.kind = Kind::Folder;
    m_nodes.push_back(root);
    Place place = placeAt(0, 0);
    if (place.node() < 0)
        return;
    m_destination = resolve(place, destination, 0).node;
    // Differs from m_destination when the destination does not exist: it is then the nearest real
    // folder above.
    m_destinationFolder = place.folder();
    if (m_destination >= 0 && place.fd() >= 0)
        m_held.hold(place.folder(), ::dup(place.fd()));
    Place fromRoot = placeAt(0, 0);
    m_allowed = fromRoot.node() < 0 ? -1 : resolve(fromRoot, allowed, 0).node;
}

ZipLinkJudge::Work ZipLinkJudge::workDone()
{
    return {g_steps.load(std::memory_order_relaxed), g_diskQueries.load(std::memory_order_relaxed)};
}

// One node per parent and name, so "a//b" and "a/./b" end at the same index and places can be
// compared by number.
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

ZipLinkJudge::Place ZipLinkJudge::placeAt(int node, int folder)
{
    int fd = -1;
    // The walk gets a duplicate, since its Place closes what it owns while the held descriptor
    // must stay usable.
    if (const int held = m_held.find(folder); held >= 0) {
        fd = ::dup(held);
    } else {
        // Not held: opened by its path, a part at a time where it is long.
        askDisk(quint64(m_nodes[size_t(folder)].depth) + 1);
        fd = longpaths::open(pathOf(folder), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            m_held.hold(folder, ::dup(fd));
    }
    if (fd < 0)
        return Place();
    Place place(folder, fd);
    place.stepTo(node);
    return place;
}

ZipLinkJudge::Kind ZipLinkJudge::kindOf(int node, const Place& place)
{
    Node& known = m_nodes[size_t(node)];
    if (known.kind != Kind::Unknown)
        return known.kind;
    // Recorded without asking the disk, as there is no open folder at this place to ask in.
    if (!place.inFolder()) {
        // Below a name that is not there, or not a folder: taken as written.
        known.kind = Kind::Missing;
        return Kind::Missing;
    }
    askDisk();
    struct stat st;
    Kind kind = Kind::Missing;
    if (::fstatat(place.fd(), known.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        kind = S_ISDIR(st.st_mode) ? Kind::Folder : S_ISLNK(st.st_mode) ? Kind::Link : Kind::Other;
    m_nodes[size_t(node)].kind = kind;
    return kind;
}

ZipLinkJudge::Lookup ZipLinkJudge::resolve(Place& place, const QByteArray& text, int nesting)
{
    Lookup out;
    if (text.startsWith('/')) {
        place = placeAt(0, 0);
        if (place.node() < 0)
            return {};
    }
    qsizetype start = 0;
    // With "a/b" the parts start at 0 and 2, and the next start, 4, is past the size of 3. An
    // empty text yields one empty part and leaves the place as it was.
    while (start <= text.size()) {
        qsizetype end = text.indexOf('/', start);
        if (end < 0)
            end = text.size();
        const QByteArray part = text.mid(start, end - start);
        start = end + 1;
        step();
        if (part.isEmpty() || part == ".")
            continue;
        const int at = place.node();
        if (part == "..") {
            const int parent = m_nodes[size_t(at)].parent; // the root's own parent is itself
            // For missing names x/y below a real folder f, two ".." go from y to x to f, where
            // node and folder match again and the disk is asked once more.
            if (!place.inFolder()) {
                place.stepTo(parent); // back towards the real folder it lies in
            } else if (parent != at) {
                askDisk();
                const int fd = ::openat(place.fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (fd < 0)
                    return {};
                place.enter(parent, fd);
            }
            continue;
        }
        const int next = child(at, part);
        switch (kindOf(next, place)) {
        case Kind::Folder: {
            askDisk();
            const int fd = openFolderAt(place.fd(), part.constData());
            if (fd < 0)
                return {}; // gone, or no longer a folder, since it was seen
            place.enter(next, fd);
            break;
        }
        case Kind::Link: {
            // The place now stands where the link leads, so the remaining parts go on from there.
            // A failed lookup is returned whole to pass its `cut` mark upward.
            const Lookup inner = follow(next, place, nesting + 1);
            if (inner.node < 0)
                return inner;
            // If a leads to link b and b to a folder, b has 0 hops, a has 1, and a path through a
            // counts 2.
            out.hops += 1 + inner.hops;
            if (out.hops > kMostLinks)
                return {};
            break;
        }
        default:
            place.stepTo(next);
        }
    }
    out.node = place.node();
    return out;
}

ZipLinkJudge::Lookup ZipLinkJudge::follow(int link, Place& place, int nesting)
{
    switch (m_nodes[size_t(link)].state) {
    case LinkState::Resolved: {
        const Node& node = m_nodes[size_t(link)];
        place = placeAt(node.target, node.targetFolder);
        if (place.node() < 0)
            return {};
        return {node.target, node.hops, false};
    }
    // With a leading to b and b back to a, the second visit to a ends here, and both are then
    // marked Nowhere.
    case LinkState::Resolving: // it leads back into itself
    case LinkState::Nowhere:
        return {};
    case LinkState::Unresolved:
        break;
    }
    // How deep the nesting is depends on where the walk began, so this outcome says nothing
    // lasting about the link.
    if (nesting > kMostLinks)
        return {-1, 0, true}; // more links than a lookup may pass, from wherever it began
    // The walk stands in the link's own folder.
    askDisk();
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t n =
        ::readlinkat(place.fd(), m_nodes[size_t(link)].name.constData(), text.data(), size_t(text.size()));
    // A text that fills the whole buffer may have been cut short, so it is not used.
    if (n < 0 || n >= text.size()) {
        m_nodes[size_t(link)].state = LinkState::Nowhere;
        return {};
    }
    text.truncate(n);
    // Must be set before the text is resolved, or a loop would not be noticed.
    m_nodes[size_t(link)].state = LinkState::Resolving;
    const Lookup lookup = resolve(place, text, nesting);
    // Taken only now: resolve() may add nodes and move the vector's storage, which would leave an
    // earlier reference dangling.
    Node& node = m_nodes[size_t(link)];
    if (lookup.cut) {
        // Open again, so that a walk starting nearer to this link can still resolve it.
        node.state = LinkState::Unresolved;
        return lookup;
    }
    node.state = lookup.node < 0 ? LinkState::Nowhere : LinkState::Resolved;
    node.target = lookup.node;
    node.hops = lookup.hops;
    if (lookup.node >= 0) {
        // Where it leads stays at hand for the next path through it.
        node.targetFolder = place.folder();
        m_held.hold(place.folder(), ::dup(place.fd()));
    }
    return lookup;
}

bool ZipLinkJudge::leadsOutside(const QByteArray& folder, const QByteArray& text)
{
    // Without both folders nothing can be shown to lie inside, so the answer is outside.
    if (!ready())
        return true;
    // Links of one folder come one after another: its place is kept.
    const bool sameFolder = m_lastFolder && m_lastFolder->text == folder;
    Place place = sameFolder ? placeAt(m_lastFolder->node, m_lastFolder->folder)
                             : placeAt(m_destination, m_destinationFolder);
    if (place.node() < 0)
        return true;
    if (!sameFolder) {
        const Lookup start = resolve(place, folder, 0);
        if (start.node < 0)
            return true;
        // Kept only once the folder has resolved, and before the link's text moves the place on.
        m_lastFolder = LastFolder{folder, place.node(), place.folder()};
        m_held.hold(place.folder(), ::dup(place.fd()));
    }
    const Lookup end = resolve(place, text, 0);
    if (end.node < 0)
        return true;
    // Climbs from the end to the allowed folder's depth and compares. With /a/b allowed (depth 2),
    // /a/b/c/d climbs two levels to /a/b and is inside; /a, at depth 1, does not climb, differs,
    // and is outside.
    const int depth = m_nodes[size_t(m_allowed)].depth;
    int at = end.node;
    while (m_nodes[size_t(at)].depth > depth)
        at = m_nodes[size_t(at)].parent;
    return at != m_allowed;
}

} // namespace wisp::zipsupport
