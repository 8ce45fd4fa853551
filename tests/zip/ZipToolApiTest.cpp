// label: zip
#include "zip/ZipTool.h"

#include <gtest/gtest.h>

using namespace wisp;

// Every form callers use must resolve without ambiguity.
TEST(ZipToolApi, OverloadsResolve)
{
    // Passed by address in some unzip calls below while others put nullptr in the same place, so
    // both spellings of the error argument are compiled.
    ZipError err;
    // Paths that should not exist on the machine. The calls really run, but their results are
    // discarded because the compiler does the checking.
    const QString p = QStringLiteral("/nonexistent/a.zip");
    const QString d = QStringLiteral("/nonexistent/dir");
    (void)ZipTool::createZipFileAtPath(p, d);
    (void)ZipTool::createZipFileAtPath(p, d, QStringLiteral("pw"));
    (void)ZipTool::createZipFileAtPath(p, d, true);
    (void)ZipTool::createZipFileAtPath(p, d, true, QStringLiteral("pw"), nullptr);
    (void)ZipTool::createZipFileAtPath(p, d, true, 6, QString(), true, nullptr);
    (void)ZipTool::createZipFileAtPath(p, d, false, 6, QString(), true, [](quint64, quint64) {}, false,
                                       [](const QString&, bool) { return true; });
    (void)ZipTool::createZipFileAtPath(p, QStringList{d}, QString(), nullptr);
    (void)ZipTool::createZipFileAtPath(p, QStringList{d}, QString(), true);
    (void)ZipTool::unzipFileAtPath(p, d, true, QString(), &err);
    (void)ZipTool::unzipFileAtPath(p, d, true, QString(), nullptr, nullptr);
    (void)ZipTool::unzipFileAtPath(p, d, true, true, 0, QString(), &err, nullptr, nullptr, nullptr);
    (void)ZipTool::unzipFileAtPath(p, d, true, true, d, 1, QString(), &err, nullptr, nullptr, nullptr);
    // Reaching this line is the run-time part of the test: an ambiguous call would already have
    // stopped the build.
    SUCCEED();
}
