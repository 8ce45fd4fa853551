/*
 * Records a key combination from the keyboard, or takes one from a table of presets, for the
 * caller to confirm. startRecording() clears earlier choices, puts an event filter on the whole
 * application and pauses the global hot keys; key presses then reach handleKeyPress() through
 * eventFilter(). A valid combination ends the recording, an unusable one leaves an error text and
 * keeps it going. Recording ends through setFilter(false), which undoes both the filter and the
 * pause.
 */
#include "ui/settings/HotKeyRecorderModel.h"

#include "platform/CarbonKeyMap.h"
#include "triggers/HotKeyManager.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace wisp {

namespace {

using namespace CarbonKeyMap;

constexpr quint32 kCmdOption = CmdKey | OptionKey;
constexpr quint32 kCmdShift = CmdKey | ShiftKey;

// Keys that only change the modifiers (or a lock): pressed alone they are no
// key of a combination.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

} // namespace

const QString& HotKeyRecorderModel::noModifierError()
{
    static const QString text = QStringLiteral("Please use at least one modifier key (⌘, ⌥, ⌃, or ⇧)");
    return text;
}

const QString& HotKeyRecorderModel::shiftOnlyError()
{
    static const QString text = QStringLiteral("Shift alone would take this key from every application: add ⌘, ⌥ or ⌃");
    return text;
}

const QString& HotKeyRecorderModel::unknownKeyError()
{
    static const QString text = QStringLiteral("This key cannot be used in a shortcut: please choose another one");
    return text;
}

const QList<HotKeyPreset>& HotKeyRecorderModel::presets()
{
    // confirmedCombination() hands on the code and the modifiers, not the label, so the three must
    // agree in each entry. The codes follow neither the alphabet nor the digits: 5 has code 23 and
    // 6 has 22.
    static const QList<HotKeyPreset> table = {
        {QStringLiteral("⌘⌥A"), 0, kCmdOption},  {QStringLiteral("⌘⌥S"), 1, kCmdOption},
        {QStringLiteral("⌘⌥D"), 2, kCmdOption},  {QStringLiteral("⌘⌥F"), 3, kCmdOption},
        {QStringLiteral("⌘⌥G"), 5, kCmdOption},  {QStringLiteral("⌘⌥H"), 4, kCmdOption},
        {QStringLiteral("⌘⌥J"), 38, kCmdOption}, {QStringLiteral("⌘⌥K"), 40, kCmdOption},
        {QStringLiteral("⌘⌥L"), 37, kCmdOption}, {QStringLiteral("⌘⌥Z"), 6, kCmdOption},
        {QStringLiteral("⌘⌥X"), 7, kCmdOption},  {QStringLiteral("⌘⌥C"), 8, kCmdOption},
        {QStringLiteral("⌘⌥V"), 9, kCmdOption},  {QStringLiteral("⌘⌥B"), 11, kCmdOption},
        {QStringLiteral("⌘⌥N"), 45, kCmdOption}, {QStringLiteral("⌘⌥M"), 46, kCmdOption},
        {QStringLiteral("⌘⇧1"), 18, kCmdShift},  {QStringLiteral("⌘⇧2"), 19, kCmdShift},
        {QStringLiteral("⌘⇧3"), 20, kCmdShift},  {QStringLiteral("⌘⇧4"), 21, kCmdShift},
        {QStringLiteral("⌘⇧5"), 23, kCmdShift},  {QStringLiteral("⌘⇧6"), 22, kCmdShift},
        {QStringLiteral("⌘⇧7"), 26, kCmdShift},  {QStringLiteral("⌘⇧8"), 28, kCmdShift},
        {QStringLiteral("⌘⇧9"), 25, kCmdShift},
    };
    return table;
}

HotKeyRecorderModel::HotKeyRecorderModel(HotKeyManager* hotKeys, QObject* parent) : QObject(parent), m_hotKeys(hotKeys)
{
}

HotKeyRecorderModel::~HotKeyRecorderModel()
{
    // No signal from a half-destroyed object: only the filter and the pause.
    QSignalBlocker quiet(this);
    // Without this, a recorder destroyed in mid-recording would leave the global hot keys paused.
    stopRecording();
}

void HotKeyRecorderModel::selectPreset(const HotKeyPreset& preset)
{
    m_selected = preset;
    m_error.clear();
    emit changed();
}

void HotKeyRecorderModel::startRecording()
{
    m_recording = true;
    m_error.clear();
    m_recorded.reset();
    m_selected.reset();
    setFilter(true);
    emit changed();
}

void HotKeyRecorderModel::stopRecording()
{
    // Read before the flags are cleared; a stop with nothing running emits no signal.
    const bool was = m_recording || m_filterInstalled;
    m_recording = false;
    setFilter(false);
    if (was)
        emit changed();
}

void HotKeyRecorderModel::setFilter(bool installed)
{
    // Filter and pause each have a flag, so a repeated call with the same value does nothing, and
    // a pause is matched by one resume.
    if (installed != m_filterInstalled) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            if (installed)
                app->installEventFilter(this);
            else
                app->removeEventFilter(this);
        }
        m_filterInstalled = installed;
    }
    // The global grabs would take a combination before the recorder sees it.
    if (installed && !m_paused && m_hotKeys) {
        m_hotKeys->pauseAllHotKeys();
        m_paused = true;
    } else if (!installed && m_paused) {
        m_paused = false;
        if (m_hotKeys)
            m_hotKeys->resumeAllHotKeys();
    }
}

bool HotKeyRecorderModel::handleKeyPress(const QKeyEvent& event)
{
    if (!m_recording)
        return false;
    // Swallowed without an error: a modifier arrives as a key press of its own before the letter
    // of the combination.
    if (isModifierKey(event.key()))
        return true;
    // The keypad flag names no modifier; carbonModifiers keeps the four that do.
    const quint32 modifiers = carbonModifiers(event.modifiers() & ~Qt::KeypadModifier);
    QString error;
    std::optional<quint16> keyCode;
    // The first failing test names the error. ⇧A stops at the second, ⌘⇧A passes it. The
    // assignment in the last one is intended, and leaves keyCode set whenever `error` is empty.
    if (modifiers == 0)
        error = noModifierError();
    else if (modifiers == ShiftKey)
        error = shiftOnlyError();
    else if (!(keyCode = keyCodeForKeyEvent(event)))
        error = unknownKeyError();
    if (!error.isEmpty()) {
        // Recording goes on with the filter in place, so the user can press another combination at
        // once.
        m_error = error;
        emit changed();
        return true;
    }
    m_recorded = HotKeyCombination{*keyCode, modifiers};
    m_recording = false;
    // Done before changed(), so a slot already finds the filter removed and the hot keys resumed.
    // stopRecording() would emit a signal of its own.
    setFilter(false);
    m_error.clear();
    emit changed();
    return true;
}

bool HotKeyRecorderModel::eventFilter(QObject* watched, QEvent* event)
{
    if (m_recording) {
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepted: no application shortcut fires; the key press follows.
            event->accept();
            return true;
        }
        // `watched` is not checked: the filter sits on the application, so a press counts
        // whichever object it was meant for.
        if (event->type() == QEvent::KeyPress)
            return handleKeyPress(*static_cast<QKeyEvent*>(event));
    }
    return QObject::eventFilter(watched, event);
}

HotKeyRecorderModel::Confirm HotKeyRecorderModel::confirmAction() const
{
    // The preset goes first because selectPreset() leaves m_recorded in place;
    // confirmedCombination() must keep the same order.
    if (m_selected)
        return Confirm::Preset;
    if (m_recorded)
        return Confirm::Custom;
    return Confirm::None;
}

std::optional<HotKeyCombination> HotKeyRecorderModel::confirmedCombination() const
{
    if (m_selected)
        return HotKeyCombination{m_selected->keyCode, m_selected->modifiers};
    return m_recorded;
}

} // namespace wisp
