/*
 * Judges from keyboard and mouse events, the window in front and the running processes whether the
 * user is active and how recently. Input events stamp a time and go through updateUserActivity(),
 * which queries nothing outside the object. A 10 s timer runs performActivityCheck(), which
 * refreshes the focus and editor flags first and decides from them afterwards. Both paths meet in
 * setUserActive() and in the last activity time, from which currentActivityLevel() derives its
 * level. Moments are kept twice, as wall-clock times for callers and as monotonic milliseconds for
 * idle arithmetic, so the two must be updated together.
 */
#include "triggers/ActivityDetectionManager.h"

#include "util/Clock.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QtGlobal>

#include <cmath>

namespace wisp {

namespace {
// Any run of characters other than letters and digits separates words, underscore included:
// "/usr/bin/nano" gives "usr", "bin", "nano".
const QRegularExpression kNonWord(QStringLiteral("[^\\p{L}\\p{N}]+"));

std::unique_ptr<ActivityDetectionManager>& sharedSlot()
{
    static std::unique_ptr<ActivityDetectionManager> instance;
    // The shared detector goes with the application object, not at static
    // destruction after it.
    static const bool cleanup = [] {
        // Registered once, on the first use of the slot. The routine empties whatever the slot
        // holds when the application object goes, a detector installed by a test included.
        qAddPostRoutine([] { sharedSlot().reset(); });
        return true;
    }();
    Q_UNUSED(cleanup);
    return instance;
}
} // namespace

QString activityLevelRawValue(ActivityLevel level)
{
    switch (level) {
    case ActivityLevel::Low: return QStringLiteral("low");
    case ActivityLevel::Medium: return QStringLiteral("medium");
    case ActivityLevel::High: return QStringLiteral("high");
    case ActivityLevel::Burst: return QStringLiteral("burst");
    }
    // Reached only by a value outside the four enumerators, such as one cast from an integer.
    return QStringLiteral("low");
}

std::optional<ActivityLevel> activityLevelFromRawValue(const QString& raw)
{
    // Parsing searches the output of activityLevelRawValue(), so the spellings live in one place.
    // The match is exact: "High" yields nullopt.
    for (ActivityLevel level : allActivityLevels()) {
        if (activityLevelRawValue(level) == raw)
            return level;
    }
    return std::nullopt;
}

const QList<ActivityLevel>& allActivityLevels()
{
    // A level left out here could still be written as text but no longer parsed back, since
    // activityLevelFromRawValue() walks this list.
    static const QList<ActivityLevel> levels = {ActivityLevel::Low, ActivityLevel::Medium, ActivityLevel::High,
                                                ActivityLevel::Burst};
    return levels;
}

// Each macOS identifier is followed by the X11 WM_CLASS names of the same
// application (instance and class as the application sets them).
const QStringList& ActivityDetectionManager::ideIdentifiers()
{
    // frontmostMatches() compares whole strings with case, which is why "code" and "Code" are
    // separate entries.
    static const QStringList ids = {
        QStringLiteral("com.apple.dt.Xcode"),
        QStringLiteral("com.microsoft.VSCode"), QStringLiteral("code"), QStringLiteral("Code"),
        QStringLiteral("code-oss"), QStringLiteral("Code - OSS"), QStringLiteral("vscodium"),
        QStringLiteral("VSCodium"),
        QStringLiteral("com.jetbrains.IntelliJIDEA"), QStringLiteral("jetbrains-idea"),
        QStringLiteral("jetbrains-idea-ce"),
        QStringLiteral("com.jetbrains.AppCode"),
        QStringLiteral("com.sublimetext.3"), QStringLiteral("sublime_text"), QStringLiteral("Sublime_text"),
        QStringLiteral("com.sublimetext.4"),
        QStringLiteral("com.panic.Nova"),
        QStringLiteral("com.cursor.Cursor"), QStringLiteral("cursor"), QStringLiteral("Cursor"),
        QStringLiteral("com.windsurf.Windsurf"), QStringLiteral("windsurf"), QStringLiteral("Windsurf"),
        QStringLiteral("com.vim.VimR"), QStringLiteral("gvim"), QStringLiteral("Gvim"),
        QStringLiteral("com.github.atom"), QStringLiteral("atom"), QStringLiteral("Atom"),
        QStringLiteral("com.visualstudio.code"),
    };
    return ids;
}

const QStringList& ActivityDetectionManager::terminalIdentifiers()
{
    // The VS Code names are also in ideIdentifiers(), so that one window can set both focus flags.
    static const QStringList ids = {
        QStringLiteral("com.apple.Terminal"), QStringLiteral("gnome-terminal-server"),
        QStringLiteral("Gnome-terminal"), QStringLiteral("konsole"), QStringLiteral("xfce4-terminal"),
        QStringLiteral("Xfce4-terminal"), QStringLiteral("xterm"), QStringLiteral("XTerm"),
        QStringLiteral("com.googlecode.iterm2"), QStringLiteral("kitty"), QStringLiteral("Alacritty"),
        QStringLiteral("alacritty"), QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("tilix"),
        QStringLiteral("Tilix"), QStringLiteral("terminator"), QStringLiteral("Terminator"),
        QStringLiteral("com.royalapplications.termius"), QStringLiteral("Termius"),
        QStringLiteral("com.eltima.securecrt"), QStringLiteral("SecureCRT"),
        QStringLiteral("com.panic.Terminal"),
        QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("slack"), QStringLiteral("Slack"),
        QStringLiteral("com.microsoft.VSCode"), QStringLiteral("code"), QStringLiteral("Code"),
    };
    return ids;
}

// Matched against the words of process names (see checkTerminalEditor()).
const QStringList& ActivityDetectionManager::terminalEditorIdentifiers()
{
    // Each entry must be a single word of letters and digits; a name with a hyphen or dot could
    // never match, because process names are split at those characters.
    static const QStringList ids = {
        QStringLiteral("vim"), QStringLiteral("vi"), QStringLiteral("nano"), QStringLiteral("emacs"),
        QStringLiteral("micro"), QStringLiteral("neovim"), QStringLiteral("nvim"), QStringLiteral("helix"), QStringLiteral("hx"),
        QStringLiteral("kakoune"), QStringLiteral("kak"),
    };
    return ids;
}

ActivityDetectionManager& ActivityDetectionManager::shared()
{
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_unique<ActivityDetectionManager>(createSystemActiveWindowSource(),
                                                          createSystemInputActivitySource(),
                                                          createSystemProcessList());
    }
    return *slot;
}

void ActivityDetectionManager::setSharedForTesting(std::unique_ptr<ActivityDetectionManager> manager)
{
    // The assignment destroys the detector held before, so references obtained earlier from
    // shared() must not be used afterwards.
    sharedSlot() = std::move(manager);
}

ActivityDetectionManager::ActivityDetectionManager(std::unique_ptr<ActiveWindowSource> activeWindow,
                                                   std::unique_ptr<InputActivitySource> input,
                                                   std::unique_ptr<ProcessList> processes, QObject* parent)
    : QObject(parent)
    , m_activeWindow(std::move(activeWindow))
    , m_input(std::move(input))
    , m_processes(std::move(processes))
{
    // Starting from "now" makes a new detector look freshly used: the level begins at Burst, and
    // the first timer check, about 10 s in, finds input idle below 30 s and reports the user
    // active even without any event.
    const QDateTime now = Clock::now();
    const qint64 nowMs = Clock::monotonicMs();
    m_lastActivityTime = m_lastKeyboardTime = m_lastMouseTime = now;
    m_lastActivityMs = m_lastKeyboardMs = m_lastMouseMs = m_lastIDECheckMs = nowMs;
    // macOS sets this variable inside an app sandbox. Its mere presence, even with an empty value,
    // turns process listing off for the life of the detector.
    m_canListProcesses = !qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");

    m_checkTimer.setInterval(int(kActivityCheckInterval * 1000));
    connect(&m_checkTimer, &QTimer::timeout, this, &ActivityDetectionManager::performActivityCheck);
    if (m_input) {
        connect(m_input.get(), &InputActivitySource::keyboardEvent, this, &ActivityDetectionManager::onKeyboardEvent);
        connect(m_input.get(), &InputActivitySource::mouseEvent, this, &ActivityDetectionManager::onMouseEvent);
    }
    // Comes after the connections, so that an event emitted as soon as the source starts already
    // has a receiver.
    startMonitoring();
}

ActivityDetectionManager::~ActivityDetectionManager() = default;

void ActivityDetectionManager::startMonitoring()
{
    // Restarting begins a full new interval and runs no check at once, so calls repeated less than
    // 10 s apart keep pushing the next check back.
    m_checkTimer.stop();
    // One input watch for the life of the detector; a source that could not
    // start is asked again, in case the display has come up since.
    if (m_input && !m_inputStarted)
        m_inputStarted = m_input->start();
    m_checkTimer.start();
}

void ActivityDetectionManager::stopActivityTimer() { m_checkTimer.stop(); }

double ActivityDetectionManager::secondsSince(qint64 monotonicMs) const
{
    return double(Clock::monotonicMs() - monotonicMs) / 1000.0;
}

void ActivityDetectionManager::onKeyboardEvent()
{
    m_lastKeyboardTime = Clock::now();
    // Must be stored before updateUserActivity(), which measures the keyboard idle time from it.
    m_lastKeyboardMs = Clock::monotonicMs();
    updateUserActivity();
}

void ActivityDetectionManager::onMouseEvent(QPointF globalPosition)
{
    // Stamped for every event, even one below the movement threshold, so slight motion still
    // counts at the next periodic check though it triggers no immediate update.
    m_lastMouseTime = Clock::now();
    m_lastMouseMs = Clock::monotonicMs();
    const QPointF delta = globalPosition - m_lastMousePosition;
    if (std::hypot(delta.x(), delta.y()) > kMouseMoveThreshold) {
        // The reference point moves only on an accepted move, so slow drift adds up: two steps of
        // 3 in the same direction give distances of 3 and then 6, and the second passes the
        // threshold of 5.
        m_lastMousePosition = globalPosition;
        updateUserActivity();
    }
}

void ActivityDetectionManager::performActivityCheck()
{
    const QDateTime now = Clock::now();
    const qint64 nowMs = Clock::monotonicMs();
    const double keyboardIdle = double(nowMs - m_lastKeyboardMs) / 1000.0;
    const double mouseIdle = double(nowMs - m_lastMouseMs) / 1000.0;

    // The order matters: checkTerminalEditor() reads the terminal flag that checkTerminalFocus()
    // has just set, and the decision below reads all three results.
    checkIDEFocus();
    checkTerminalFocus();
    checkTerminalEditor();

    // An editor in front keeps the user active without any input. For a terminal, 45 s after the
    // last key is past the 30 s input timeout but within the 60 s typing window, so the editor
    // flag still holds the user active.
    const bool active = keyboardIdle < kKeyboardMouseTimeout || mouseIdle < kKeyboardMouseTimeout || m_isIDEFocused
        || (m_isTerminalFocused && m_isTerminalEditorActive);
    // Emits before the time below is stored, so a slot on isUserActiveChanged still reads the
    // previous lastActivityTime().
    setUserActive(active);
    if (active) {
        m_lastActivityTime = now;
        m_lastActivityMs = nowMs;
        emit lastActivityTimeChanged(now);
    }
}

bool ActivityDetectionManager::frontmostMatches(const QStringList& identifiers)
{
    if (!m_activeWindow)
        return false;
    // A missing source or an unknown front application counts as no match, so the focus flags drop
    // to false instead of keeping their last value.
    const std::optional<FrontmostApplication> app = m_activeWindow->frontmostApplication();
    if (!app)
        return false;
    for (const QString& id : app->identifiers()) {
        if (identifiers.contains(id))
            return true;
    }
    return false;
}

void ActivityDetectionManager::checkIDEFocus()
{
    // A call within 5 s of the last accepted one leaves the flag as it was. Timer ticks 10 s apart
    // pass, unless a direct call came shortly before.
    if (secondsSince(m_lastIDECheckMs) < kIdeCheckInterval)
        return;
    m_lastIDECheckMs = Clock::monotonicMs();
    setIDEFocused(frontmostMatches(ideIdentifiers()));
}

void ActivityDetectionManager::checkTerminalFocus() { setTerminalFocused(frontmostMatches(terminalIdentifiers())); }

void ActivityDetectionManager::checkTerminalEditor()
{
    const double keyboardIdle = secondsSince(m_lastKeyboardMs);
    // Recent typing settles the question without listing processes; the list is read only once the
    // keyboard has rested for 60 s with a terminal still in front.
    if (m_isTerminalFocused && keyboardIdle < kTerminalTypingWindow) {
        setTerminalEditorActive(true);
        return;
    }
    if (!m_isTerminalFocused) {
        setTerminalEditorActive(false);
        return;
    }
    // An editor counts when its name is a whole word of a process name
    // ("vim.basic", "/usr/bin/nano", "emacs-gtk"); a bare substring would find
    // "vi" in every "…-service" process and keep the flag on for good.
    QSet<QString> words;
    // With an empty list no word matches, so a flag set earlier by typing stays true until the
    // terminal leaves the front.
    for (const QString& line : runningProcessList()) {
        for (const QString& word : line.toLower().split(kNonWord, Qt::SkipEmptyParts))
            words.insert(word);
    }
    for (const QString& editor : terminalEditorIdentifiers()) {
        if (words.contains(editor.toLower())) {
            setTerminalEditorActive(true);
            return;
        }
    }
    // Nothing found: the flag keeps its value.
}

QStringList ActivityDetectionManager::runningProcessList()
{
    if (!m_canListProcesses || !m_processes)
        return {};
    const std::optional<QStringList> names = m_processes->runningProcessNames();
    // Only a missing result disables further listing; a list that is present but empty does not.
    if (!names) {
        m_canListProcesses = false; // cannot be started: stop trying
        return {};
    }
    return *names;
}

void ActivityDetectionManager::updateUserActivity()
{
    // Uses the editor focus found by the last check and ignores the terminal flags. Called from
    // the input handlers, it comes out true because one of the two stamps is fresh.
    const bool active = secondsSince(m_lastKeyboardMs) < kKeyboardMouseTimeout
        || secondsSince(m_lastMouseMs) < kKeyboardMouseTimeout || m_isIDEFocused;
    setUserActive(active);
    if (active)
        markActivityNow();
}

void ActivityDetectionManager::markActivityNow()
{
    m_lastActivityTime = Clock::now();
    m_lastActivityMs = Clock::monotonicMs();
    emit lastActivityTimeChanged(m_lastActivityTime);
}

ActivityLevel ActivityDetectionManager::currentActivityLevel() const
{
    // Measured from the last moment judged active, not the last input, so an editor left in front
    // holds the level at Burst while checks run. Bounds belong to the lower level: exactly 60 s is
    // High, 300 s Medium, 1800 s Low.
    const double idle = secondsSince(m_lastActivityMs);
    if (idle < 60.0)
        return ActivityLevel::Burst;
    if (idle < 300.0)
        return ActivityLevel::High;
    if (idle < 1800.0)
        return ActivityLevel::Medium;
    return ActivityLevel::Low;
}

void ActivityDetectionManager::setUserActive(bool active)
{
    if (m_isUserActive == active)
        return;
    // Stored before the signal, so slots that call the getter see the new value; the other flag
    // setters keep the same order.
    m_isUserActive = active;
    emit isUserActiveChanged(active);
}

void ActivityDetectionManager::setIDEFocused(bool focused)
{
    if (m_isIDEFocused == focused)
        return;
    m_isIDEFocused = focused;
    emit isIDEFocusedChanged(focused);
}

void ActivityDetectionManager::setTerminalFocused(bool focused)
{
    if (m_isTerminalFocused == focused)
        return;
    // Losing focus does not clear the editor flag here; checkTerminalEditor() does that when it
    // next runs.
    m_isTerminalFocused = focused;
    emit isTerminalFocusedChanged(focused);
}

void ActivityDetectionManager::setTerminalEditorActive(bool active)
{
    // Repeated checks with the same finding stop here, so listeners hear only real changes.
    if (m_isTerminalEditorActive == active)
        return;
    m_isTerminalEditorActive = active;
    emit isTerminalEditorActiveChanged(active);
}

} // namespace wisp
