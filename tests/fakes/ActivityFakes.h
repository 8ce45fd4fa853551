/*
 * Stands in for the platform's window, input and process sources, so that a test can script what
 * ActivityDetectionManager observes. The test sets a fake's public fields or calls its helpers,
 * and the values reach the detector at its next query or through Qt signals; the counters show how
 * often it asked. FakeActivityPlatform hands the fakes to a detector and keeps raw pointers to
 * them, which are null until makeDetector() or installShared() has run.
 */
#pragma once

#include "platform/ActiveWindow.h"
#include "platform/InputActivity.h"
#include "platform/ProcessList.h"
#include "triggers/ActivityDetectionManager.h"

#include <memory>

namespace wisp::test {

class FakeActiveWindowSource : public ActiveWindowSource {
public:
    std::optional<FrontmostApplication> app;
    int queries = 0;
    std::optional<FrontmostApplication> frontmostApplication() override
    {
        ++queries;
        return app;
    }
    void setFront(const QString& instance, const QString& cls = {})
    {
        FrontmostApplication a;
        a.instanceName = instance;
        a.className = cls;
        app = a;
    }
};

class FakeInputActivitySource : public InputActivitySource {
public:
    bool available = true;
    int starts = 0;
    bool start() override
    {
        ++starts;
        return available;
    }
    // Emits at once, whether or not start() was called or returned true.
    void pressKey() { emit keyboardEvent(); }
    void moveMouse(QPointF to) { emit mouseEvent(to); }
};

class FakeProcessList : public ProcessList {
public:
    std::optional<QStringList> names = QStringList();
    int calls = 0;
    std::optional<QStringList> runningProcessNames() override
    {
        ++calls;
        return names;
    }
};

// A detector over fakes; the raw pointers stay valid while the detector lives.
struct FakeActivityPlatform {
    FakeActiveWindowSource* window = nullptr;
    FakeInputActivitySource* input = nullptr;
    FakeProcessList* processes = nullptr;

    std::unique_ptr<ActivityDetectionManager> makeDetector()
    {
        auto w = std::make_unique<FakeActiveWindowSource>();
        auto i = std::make_unique<FakeInputActivitySource>();
        auto p = std::make_unique<FakeProcessList>();
        // Taken before the moves below, which leave the unique_ptrs null. A second call points
        // these fields at the newer fakes.
        window = w.get();
        input = i.get();
        processes = p.get();
        return std::make_unique<ActivityDetectionManager>(std::move(w), std::move(i), std::move(p));
    }

    // Makes a detector over fakes the shared one and returns it.
    ActivityDetectionManager& installShared()
    {
        ActivityDetectionManager::setSharedForTesting(makeDetector());
        return ActivityDetectionManager::shared();
    }
};

} // namespace wisp::test
