#pragma once

#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <functional>

namespace wisp::test {

// Archives that try to write outside the destination or through links, or
// that are damaged, with what extracting them must give.
struct HostileCase {
    const char* label;
    QList<FixtureEntry> entries;
    bool ok;
    int code;
    QString description; // empty: not checked
    QStringList tree;    // the destination afterwards
    bool centralDirectory = true;
    std::function<void(QByteArray&)> damage = {};
};

inline QList<HostileCase> hostileCases()
{
    using E = FixtureEntry;
    const auto halve = [](QByteArray& bytes) { bytes.truncate(bytes.size() / 2); };
    const auto breakFirstHeader = [](QByteArray& bytes) { bytes[0] = 'X'; };
    const QString escapeText = QStringLiteral("Symlink escapes target directory \"~%1 -> %2\"");
    return {
        {"dot-dot", {E::file("../../evil.txt", "e")}, true, 0, {}, {"evil.txt"}},
        {"absolute", {E::file("/tmp/evil-abs.txt", "e")}, true, 0, {}, {"tmp/", "tmp/evil-abs.txt"}},
        // A backslash separates folders only in names made on MS-DOS or Windows.
        {"backslashes-made-on-unix", {E::file("..\\..\\win.txt", "w")}, true, 0, {}, {"..\\..\\win.txt"}},
        {"backslashes-made-on-windows", {E::madeOn(0, "..\\..\\win.txt", "w")}, true, 0, {}, {"win.txt"}},
        // ".." dropped, never resolved (as unzip -^ drops it).
        {"backslashes-made-on-ntfs", {E::madeOn(11, "a\\..\\..\\..\\x", "w")}, true, 0, {}, {"a/", "a/x"}},
        // Written as unzip -^ writes it: a last ".." is "__", never resolved.
        {"only-dots", {E::file("a.txt", "a"), E::file("../..", "x")}, true, 0, {}, {"__", "a.txt"}},
        {"escaping-link",
         {E::link("docs/link", "../../outside")},
         false,
         -7,
         escapeText.arg("docs/link", "../../outside"),
         {"docs/"}},
        {"absolute-link", {E::link("abs", "/etc")}, false, -7, escapeText.arg("abs", "/etc"), {}},
        // Links are made last: the file goes into a real folder of the
        // link's name, which the link then cannot replace (nothing is
        // written outside), as for a link that stays inside.
        {"link-then-file-through-it",
         {E::link("lnk", "../outside"), E::file("lnk/victim.txt", "pwned")},
         false,
         EISDIR,
         {},
         {"lnk/", "lnk/victim.txt"}},
        {"inside-link-then-file-through-its-name",
         {E::folder("sub/"), E::link("lnk", "sub"), E::file("lnk/x.txt", "x")},
         false,
         EISDIR,
         {},
         {"lnk/", "lnk/x.txt", "sub/"}},
        {"inside-link-then-windows-file-through-its-name",
         {E::folder("sub/"), E::link("lnk", "sub"), E::madeOn(0, "lnk\\x.txt", "x")},
         false,
         EISDIR,
         {},
         {"lnk/", "lnk/x.txt", "sub/"}},
        {"inside-link-then-unix-file-named-with-a-backslash",
         {E::folder("sub/"), E::link("lnk", "sub"), E::file("lnk\\x.txt", "x")},
         true,
         0,
         {},
         {"lnk@", "lnk\\x.txt", "sub/"}},
        {"link-text-with-backslashes", {E::link("l", "..\\..\\etc")}, true, 0, {}, {"l@"}},
        {"windows-name-after-unix-name-of-the-same-path",
         {E::file("d/x.txt", "one"), E::madeOn(0, "d\\x.txt", "two")},
         true,
         0,
         {},
         {"d/", "d/x.txt"}},
        {"unix-backslash-name-beside-its-slash-twin",
         {E::file("d/x.txt", "one"), E::file("d\\x.txt", "two")},
         true,
         0,
         {},
         {"d/", "d/x.txt", "d\\x.txt"}},
        {"link-escaping-through-another-link",
         {E::link("a", "."), E::link("b", "a/..")},
         false,
         -7,
         escapeText.arg("b", "a/.."),
         {"a@"}},
        {"truncated", {E::file("a.txt", QByteArray(3000, 'a'))}, false, -1, "failed to open zip file", {}, true, halve},
        // An entry whose local header is not where its central record says:
        // the archive is damaged, and nothing is written.
        {"broken-first-header",
         {E::file("a.txt", "a")},
         false,
         -3,
         "failed to retrieve info for file",
         {},
         true,
         breakFirstHeader},
        {"no-central-directory", {E::file("a.txt", "a")}, false, -1, "failed to open zip file", {}, false},
        {"bad-crc",
         {E::file("good.txt", "good"), {"bad.txt", "bad data", 0100644, true, false, true}},
         false,
         -3,
         "crc check failed for file",
         {"good.txt"}},
        {"unknown-method",
         {E::file("good.txt", "good"), {"odd.bin", "odd data", 0100644, true, false, false, 97}},
         false,
         -2,
         "failed to open file in zip file",
         {"good.txt"}},
        {"macosx", {E::file("__MACOSX/._a.txt", "m"), E::file("a.txt", "a")}, true, 0, {}, {"a.txt"}},
        {"file-in-the-way-of-a-folder",
         {E::file("x", "file"), E::file("x/y.txt", "y")},
         false,
         ENOTDIR,
         {},
         {"x"}},
    };
}

// A fresh folder holding a file outside the destination and the case's
// archive ("hostile.zip"); extraction goes into `destination`.
struct HostileSandbox {
    QString root;
    QString zip;
    QString destination;
    QStringList before; // the folder's tree before extraction

    // Empty `zip` when the archive could not be written.
    static HostileSandbox make(const HostileCase& c)
    {
        HostileSandbox box;
        box.root = TestEnvironment::makeTempDir();
        box.destination = box.root + QStringLiteral("/dest");
        writeFile(box.root + QStringLiteral("/outside/victim.txt"), "original");
        QByteArray bytes = buildZip(c.entries, c.centralDirectory);
        if (c.damage)
            c.damage(bytes);
        if (writeFile(box.root + QStringLiteral("/hostile.zip"), bytes))
            box.zip = box.root + QStringLiteral("/hostile.zip");
        box.before = treeFingerprint(box.root);
        return box;
    }
    // The folder's tree now, leaving out the destination: `before` when
    // nothing outside it was touched.
    QStringList treeOutsideDestination() const
    {
        QStringList after = treeFingerprint(root);
        after.removeIf([](const QString& row) { return row.startsWith(QStringLiteral("dest")); });
        return after;
    }
};

} // namespace wisp::test
