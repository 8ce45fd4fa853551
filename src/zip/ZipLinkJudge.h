#pragma once

// Where the links an extraction made lead, judged on the tree as it stands
// once every entry is written (not part of the public interface).

#include <QByteArray>
#include <QHash>

#include <utility>
#include <vector>

namespace wisp::zipsupport {

// Resolves paths as the kernel would on the tree as it stands: "." and ".."
// applied, links followed (relative ones from their folder), a name that
// does not exist (or lies below a file) taken as written; a lookup that
// passes more than 40 links, or a link that leads back into itself, leads
// nowhere. Every place met is asked of the disk once, and every link is
// resolved once however many paths pass through it, so the work stays in
// proportion to the texts resolved (a chain of more than 40 links costs at
// most 40 links' texts for each link that starts it). What the judge has
// seen is not seen again: ask it only once the tree is finished. Not for use
// by two threads.
class ZipLinkJudge {
public:
    // Links below `destination`; places at or below `allowed` are inside
    // (both absolute paths, resolved like any other).
    ZipLinkJudge(const QByteArray& destination, const QByteArray& allowed);

    // False when the destination or the allowed folder cannot be resolved.
    bool ready() const { return m_destination >= 0 && m_allowed >= 0; }

    // Whether a link in `folder` (below the destination) with `text` leads
    // outside the allowed folder, or nowhere.
    bool leadsOutside(const QByteArray& folder, const QByteArray& text);

    // The work every judge has done so far, for tests that hold it to the
    // size of what was judged: path parts walked (steps) and, of those,
    // places asked of the disk.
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
        int target = -1; // a resolved link: where it leads
        int hops = 0;    // a resolved link: the links passed to get there
        int depth = 0;
    };
    struct Lookup {
        int node = -1; // -1: nowhere
        int hops = 0;
        bool cut = false; // given up at the nesting limit, not for keeping
    };

    int child(int parent, const QByteArray& name);
    Kind kindOf(int node);
    QByteArray pathOf(int node) const;
    Lookup resolve(int from, const QByteArray& text, int nesting);
    Lookup follow(int link, int nesting);

    std::vector<Node> m_nodes;
    QHash<std::pair<int, QByteArray>, int> m_children;
    int m_destination = -1;
    int m_allowed = -1;
};

} // namespace wisp::zipsupport
