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
    m_pool.setExpiryTimeout(-1);
}

} // namespace wisp
