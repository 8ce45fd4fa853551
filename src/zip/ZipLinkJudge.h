#pragma once

// Where the links an extraction made lead, judged on the tree as it stands
// once every entry is written (not part of the public interface).

#include "zip/ZipHeldFolders.h"

#include <QByteArray>
#include <QHash>

#include <optional>
#include <utility>
#include <vector>

namespace wisp::zipsupport {

// Resolves paths as the kernel would on the tree as it stands: "." and ".."
// applied, links followed (relative ones from their folder), a name that
// does not exist (or lies below a file) taken as written; a lookup that
// passes more than 40 links, or a link that leads back into itself, leads
// nowhere. A walk holds the real folder it stands in open and asks the disk
// each name relative to it, so a step costs the same however deep the folder
// lies; every place met is kept, and every link is resolved once however
// many paths pass through it, so the work stays in proportion to the texts
// and folder names resolved (a chain of more than 40 links costs at most 40
// links' texts for each link that starts it). What the judge has seen is not
// seen again: ask it only once the tree is finished. Not for use by two
// threads.
class ZipLinkJudge {
public:
    // Links below `destination`; places at or below `allowed` are inside
    // (both absolute paths, resolved like any other).
    ZipLinkJudge(const QByteArray& destination, const QByteArray& allowed);
    ZipLinkJudge(const ZipLinkJudge&) = delete;
    ZipLinkJudge& operator=(const ZipLinkJudge&) = delete;

    // False when the destination or the allowed folder cannot be resolved.
    bool ready() const { return m_destination >= 0 && m_allowed >= 0; }

    // Whether a link in `folder` (below the destination) with `text` leads
    // outside the allowed folder, or nowhere.
    bool leadsOutside(const QByteArray& folder, const QByteArray& text);

    // The work every judge has done so far, for tests that hold it to the
    // size of what was judged: path parts walked, the judge's and those the
    // disk was given to walk (steps), and questions asked of the disk.
    struct Work {
        quint64 steps = 0;
        quint64 diskQueries = 0;
    };
    static Work workDone();

private:
    enum class Kind : quint8 { Unknown, Folder, Link, Other, Missing };
    enum class LinkState : quint8 { Unresolved, Resolving, Resolved, Nowhere };
    struct Node {
        int parent = 0;
        QByteArray name;
        Kind kind = Kind::Unknown;
        LinkState state = LinkState::Unresolved;
        int target = -1;       // a resolved link: where it leads
        int targetFolder = -1; // and the real folder at or above that
        int hops = 0;          // a resolved link: the links passed to get there
        int depth = 0;
    };
    struct Lookup {
        int node = -1; // -1: nowhere
        int hops = 0;
        bool cut = false; // given up at the nesting limit, not for keeping
    };
    // Where a walk stands: a node, and the real folder at or above it (the
    // node itself, or the folder a missing name or a file lies in), held
    // open.
    class Place {
    public:
        Place() = default;
        Place(int node, int fd) : m_node(node), m_folder(node), m_fd(fd) {}
        ~Place() { release(); }
        Place(Place&& other) noexcept { *this = std::move(other); }
        Place& operator=(Place&& other) noexcept;
        int node() const { return m_node; }
        int folder() const { return m_folder; }
        int fd() const { return m_fd; }
        bool inFolder() const { return m_node == m_folder && m_fd >= 0; }
        // Down to a name that is not a real folder (the folder stays open).
        void stepTo(int node) { m_node = node; }
        // Into the real folder `node`, open as `fd`.
        void enter(int node, int fd);

    private:
        void release();
        int m_node = -1;
        int m_folder = -1;
        int m_fd = -1;
    };

    int child(int parent, const QByteArray& name);
    QByteArray pathOf(int node) const;
    Kind kindOf(int node, const Place& place);
    Lookup resolve(Place& place, const QByteArray& text, int nesting);
    Lookup follow(int link, Place& place, int nesting);
    // A walk standing at `node`, whose real folder at or above it is
    // `folder`: from the folders held open, else opened by its path.
    Place placeAt(int node, int folder);

    std::vector<Node> m_nodes;
    QHash<std::pair<int, QByteArray>, int> m_children;
    // A few folders held open (a copy of each), by node.
    ZipHeldFolders<int> m_held{32};
    int m_destination = -1;
    int m_destinationFolder = -1;
    // The folder of the last link judged.
    struct LastFolder {
        QByteArray text;
        int node = -1;
        int folder = -1;
    };
    std::optional<LastFolder> m_lastFolder;
    int m_allowed = -1;
};

} // namespace wisp::zipsupport
