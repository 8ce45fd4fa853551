// label: one_authority
#include "util/FileNameBytes.h"
#include "util/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wisp;

namespace {

// Lowers the process's open-file limit for the scope of a test.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = std::min(limit, m_saved.rlim_cur);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    struct rlimit m_saved {};
};

bool exists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace

// A restore can make a tree as deep as a path can name (a name of thousands of
// levels in an archive): its scratch folder must still go, though the process
// may keep far fewer folders open than there are levels.
TEST(TreeRemoval, ATreeDeeperThanTheOpenFileLimitGoesWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path()) + "/deep";
    QByteArray path = root;
    ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
    for (int level = 0; level < 1500; ++level) {
        path += "/d";
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0) << level;
    }
    const int fd = ::open((path + "/file").constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    const OpenFileLimit limit(64);
    int err = -1;
    EXPECT_TRUE(removeTree(QFile::decodeName(root), &err));
    EXPECT_FALSE(exists(root));
}

TEST(TreeRemoval, LinksGoButNotWhatTheyLeadToAndOddNamesGoToo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    const QByteArray outside = base + "/outside";
    ASSERT_EQ(::mkdir(outside.constData(), 0700), 0);
    QFile kept(QFile::decodeName(outside + "/kept.txt"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();

    const QByteArray tree = base + "/tree";
    ASSERT_EQ(::mkdir(tree.constData(), 0700), 0);
    ASSERT_EQ(::symlink(outside.constData(), (tree + "/to-outside").constData()), 0);
    const QByteArray odd = tree + "/caf\xe9";
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    ASSERT_EQ(::symlink("dangling", (odd + "/link").constData()), 0);

    EXPECT_TRUE(removeTree(fileNameText(tree)));
    EXPECT_FALSE(exists(tree));
    EXPECT_TRUE(exists(outside + "/kept.txt"));
    EXPECT_TRUE(removeTree(fileNameText(tree))) << "a path that is gone counts as removed";
}
