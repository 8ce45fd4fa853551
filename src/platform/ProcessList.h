#pragma once

#include <QStringList>

#include <memory>
#include <optional>

namespace wisp {

// The names of the running processes.
class ProcessList {
public:
    virtual ~ProcessList() = default;
    // One name per running process. Absent when the lister cannot be started
    // at all; an empty list when it failed this time (timeout, bad output).
    virtual std::optional<QStringList> runningProcessNames() = 0;
};

// `ps` from procps.
std::unique_ptr<ProcessList> createSystemProcessList();

} // namespace wisp
