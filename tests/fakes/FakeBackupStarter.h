/*
 * Holds backup requests in memory, so a test decides when each one ends and whether it succeeded.
 * start() appends a request and returns at once, and finish() completes them in the order they
 * came. Finished entries stay in the list, where an empty callback marks them as closed.
 */
#pragma once

#include "store/Entities.h"
#include "ui/common/BackUpNow.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace wisp::test {

// Backs nothing up: records each request and lets the test end it.
class FakeBackupStarter final : public BackupStarter {
public:
    struct Call {
        ProjectPtr project;
        std::optional<QString> description;
        std::function<void(bool)> done;
    };
    QList<Call> calls;

    void start(const ProjectPtr& project, const std::optional<QString>& description,
               std::function<void(bool)> done) override
    {
        calls.append({project, description, std::move(done)});
    }
    // Ends the oldest open request.
    void finish(bool success)
    {
        for (Call& call : calls) {
            if (call.done) {
                auto done = std::move(call.done);
                // Closed before the callback runs, because done may call start() and grow the
                // list, which can invalidate `call`. For the same reason the loop returns right
                // after it.
                call.done = nullptr;
                done(success);
                return;
            }
        }
        ADD_FAILURE() << "no backup to finish";
    }
    // A project "Site" with description "v2" gives "Site=v2", and without a description "Site".
    QStringList names() const
    {
        QStringList out;
        for (const Call& c : calls)
            out.append(c.project->name.value_or("?") + (c.description ? "=" + *c.description : QString()));
        return out;
    }
};

} // namespace wisp::test
