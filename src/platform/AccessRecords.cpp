/*
 * Hands out one process-wide record store; the file-system default is built on the first request,
 * even when a test's override answers.
 */
#include "platform/AccessRecords.h"

#include "platform/linux/FileSystemAccessRecords.h"

namespace wisp {

namespace {
AccessRecords* g_testRecords = nullptr;
}

AccessRecords& AccessRecords::shared()
{
    static FileSystemAccessRecords records;
    return g_testRecords ? *g_testRecords : records;
}

void AccessRecords::setSharedForTesting(AccessRecords* records) { g_testRecords = records; }

} // namespace wisp
