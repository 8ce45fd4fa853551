#pragma once

#include "platform/ActiveWindow.h"
#include "platform/InputActivity.h"
#include "platform/ProcessList.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

namespace wisp {

// How busy the user has been lately, least to most.
enum class ActivityLevel { Low, Medium, High, Burst };

// "low", "medium", "high", "burst".
QString activityLevelRawValue(ActivityLevel level);
std::optional<ActivityLevel> activityLevelFromRawValue(const QString& raw);
// Every level, in order from Low to Burst.
const QList<ActivityLevel>& allActivityLevels();

// Decides whether the user is coding right now and how recently they were:
// keyboard and mouse use anywhere on the desktop, whether a code editor or a
// terminal is in front, and (when a terminal is in front and the keyboard has
// rested a while) whether a terminal text editor runs.
//
// Lives on the GUI thread. Input events keep the user active for 30 s; the
// periodic check (every 10 s while the check timer runs) also looks at the
// window in front and is the only thing that turns `isUserActive` off again.
class ActivityDetectionManager : public QObject {
    Q_OBJECT
public:
    static constexpr double kActivityCheckInterval = 10.0; // seconds between periodic checks
    static constexpr double kIdeCheckInterval = 5.0;       // least spacing of code-editor checks
    static constexpr double kKeyboardMouseTimeout = 30.0;  // how long input keeps the user active
    static constexpr double kTerminalTypingWindow = 60.0;  // recent typing in a terminal counts as editing
    static constexpr double kMouseMoveThreshold = 5.0;     // smaller pointer moves do not count

    // The process's detector, made on first use from the desktop's sources;
    // making it starts monitoring.
    static ActivityDetectionManager& shared();
    // Tests: installs `manager` as the shared detector (null: the next
    // shared() makes a new one).
    static void setSharedForTesting(std::unique_ptr<ActivityDetectionManager> manager);

    // Starts monitoring right away. Null sources stand for "not available".
    ActivityDetectionManager(std::unique_ptr<ActiveWindowSource> activeWindow,
                             std::unique_ptr<InputActivitySource> input,
                             std::unique_ptr<ProcessList> processes,
                             QObject* parent = nullptr);
    ~ActivityDetectionManager() override;

    bool isUserActive() const { return m_isUserActive; }
    bool isIDEFocused() const { return m_isIDEFocused; }
    bool isTerminalFocused() const { return m_isTerminalFocused; }
    bool isTerminalEditorActive() const { return m_isTerminalEditorActive; }
    QDateTime lastActivityTime() const { return m_lastActivityTime; }
    QDateTime lastKeyboardTime() const { return m_lastKeyboardTime; }
    QDateTime lastMouseTime() const { return m_lastMouseTime; }
    QPointF lastMousePosition() const { return m_lastMousePosition; }
    bool canListProcesses() const { return m_canListProcesses; }

    // Identifiers of code editors and of terminal-like applications in front
    // (macOS bundle identifiers and X11 WM_CLASS names), and names of terminal
    // text editors looked for in the process list.
    static const QStringList& ideIdentifiers();
    static const QStringList& terminalIdentifiers();
    static const QStringList& terminalEditorIdentifiers();

    // Watches input (once; later calls keep the same watch) and (re)starts the check timer.
    void startMonitoring();
    // Stops the check timer; input is still watched. startMonitoring() starts it again.
    void stopActivityTimer();
    bool isActivityTimerRunning() const { return m_checkTimer.isActive(); }

    // One full check: the three focus checks, then the activity decision.
    void performActivityCheck();
    void checkIDEFocus();
    void checkTerminalFocus();
    void checkTerminalEditor();
    // Names of the running processes; empty when listing is not allowed or failed.
    QStringList runningProcessList();
    // The lighter decision made after each accepted input event.
    void updateUserActivity();
    ActivityLevel currentActivityLevel() const;

signals:
    void isUserActiveChanged(bool active);
    void isIDEFocusedChanged(bool focused);
    void isTerminalFocusedChanged(bool focused);
    void isTerminalEditorActiveChanged(bool active);
    void lastActivityTimeChanged(const QDateTime& time);

private:
    void onKeyboardEvent();
    void onMouseEvent(QPointF globalPosition);
    bool frontmostMatches(const QStringList& identifiers);
    double secondsSince(qint64 monotonicMs) const;
    void setUserActive(bool active);
    void setIDEFocused(bool focused);
    void setTerminalFocused(bool focused);
    void setTerminalEditorActive(bool active);
    void markActivityNow();

    std::unique_ptr<ActiveWindowSource> m_activeWindow;
    std::unique_ptr<InputActivitySource> m_input;
    std::unique_ptr<ProcessList> m_processes;
    QTimer m_checkTimer;
    bool m_inputStarted = false;

    bool m_isUserActive = false;
    bool m_isIDEFocused = false;
    bool m_isTerminalFocused = false;
    bool m_isTerminalEditorActive = false;
    bool m_canListProcesses = true;
    QDateTime m_lastActivityTime;
    QDateTime m_lastKeyboardTime;
    QDateTime m_lastMouseTime;
    QPointF m_lastMousePosition;
    // The same moments on the monotonic clock, which idle times are measured
    // on so that a clock change cannot make input look older or newer.
    qint64 m_lastActivityMs = 0;
    qint64 m_lastKeyboardMs = 0;
    qint64 m_lastMouseMs = 0;
    qint64 m_lastIDECheckMs = 0;
};

} // namespace wisp
