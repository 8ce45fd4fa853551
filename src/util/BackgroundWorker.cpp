#include "util/BackgroundWorker.h"

namespace wisp {

BackgroundWorker& BackgroundWorker::shared()
{
    static BackgroundWorker worker;
    return worker;
}

BackgroundWorker::BackgroundWorker()
{
    m_pool.setMaxThreadCount(1);
    // Its thread ends once it has been idle a while; the next job starts another.
    m_pool.setExpiryTimeout(kIdleThreadExpiryMs);
}

} // namespace wisp
