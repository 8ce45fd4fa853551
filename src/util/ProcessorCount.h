#pragma once

#include <QByteArray>

namespace wisp {

// The processors this process may run on: those of its CPU affinity mask,
// fewer where the cgroup's CPU quota ("cpu.max") allows less, at least 1.
// std::thread::hardware_concurrency() counts every processor of the machine.
int usableProcessorCount();

// The whole processors a cgroup v2 "cpu.max" text ("max 100000" or
// "<quota> <period>") allows, rounded up; 0 when it sets no limit or cannot
// be read.
int processorsAllowedByCpuMax(const QByteArray& cpuMax);

} // namespace wisp
