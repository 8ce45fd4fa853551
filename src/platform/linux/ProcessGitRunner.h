#pragma once

#include "platform/GitRunner.h"

namespace wisp {

// GitRunner over QProcess, for a fixed program path.
class ProcessGitRunner final : public GitRunner {
public:
    explicit ProcessGitRunner(QString program = defaultGitProgram());

    QString program() const override { return m_program; }
    bool isAvailable() const override;
    void run(const QStringList& arguments, const QString& workingDirectory, int timeoutMs, QObject* context,
             Done done) override;

private:
    QString m_program;
};

} // namespace wisp
