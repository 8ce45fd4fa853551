/*
 * Starts from the machine's processor count, replaces it with the size of the affinity mask when
 * that can be read, then lowers it to the cgroup quota.
 */
#include "util/ProcessorCount.h"

#include <QFile>
#include <QList>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace wisp {

int processorsAllowedByCpuMax(const QByteArray& cpuMax)
{
    const QList<QByteArray> fields = cpuMax.trimmed().split(' ');
    if (fields.size() != 2 || fields.at(0) == "max")
        return 0;
    bool quotaOk = false;
    bool periodOk = false;
    const double quota = fields.at(0).toDouble(&quotaOk);
    const double period = fields.at(1).toDouble(&periodOk);
    if (!quotaOk || !periodOk || quota <= 0 || period <= 0)
        return 0;
    // "150000 100000" gives 1.5, rounded up to 2; "50000 100000" gives 0.5 and so 1.
    return std::max(1, int(std::ceil(quota / period)));
}

int usableProcessorCount()
{
    int count = int(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        count = CPU_COUNT(&set);
    QFile cpuMax(QStringLiteral("/sys/fs/cgroup/cpu.max"));
    if (cpuMax.open(QIODevice::ReadOnly)) {
        const int allowed = processorsAllowedByCpuMax(cpuMax.readAll());
        if (allowed > 0)
            count = std::min(count, allowed);
    }
    // hardware_concurrency() may return 0 when the count is unknown, so the result is raised to 1.
    return std::max(1, count);
}

} // namespace wisp
