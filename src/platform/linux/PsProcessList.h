#pragma once

#include "platform/ProcessList.h"

#include <QString>

namespace wisp {

// Lists processes with `ps -e -o comm=` (command names, no header line),
// waiting at most `timeoutMs` for it; both output channels are read.
class PsProcessList : public ProcessList {
public:
    explicit PsProcessList(QString program = QString(), int timeoutMs = 2000);
    std::optional<QStringList> runningProcessNames() override;

private:
    QString m_program;
    int m_timeoutMs;
};

} // namespace wisp
