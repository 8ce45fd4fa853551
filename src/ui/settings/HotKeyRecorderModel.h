#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QKeyEvent;

namespace wisp {

class HotKeyManager;

// One ready-made combination of the recorder's grid.
struct HotKeyPreset {
    QString name;       // the combination as glyphs ("⌘⌥A"); also what selects it
    quint16 keyCode = 0; // macOS virtual key code
    quint32 modifiers = 0; // Carbon mask
    bool operator==(const HotKeyPreset&) const = default;
};

// A combination the user confirms.
struct HotKeyCombination {
    quint16 keyCode = 0;
    quint32 modifiers = 0;
    bool operator==(const HotKeyCombination&) const = default;
};

// The hot-key recorder's state: choosing a preset from the grid, or recording
// a combination from the keyboard. While recording, an application event
// filter takes every key press of the application (so no control, menu or
// shortcut sees it) and every global hot key is paused, so pressing another
// project's combination is recorded instead of starting its backup. Every
// way out of recording (a capture, cancel, the window closing, this object
// going) removes the filter and resumes the hot keys once.
class HotKeyRecorderModel : public QObject {
    Q_OBJECT
public:
    enum class Confirm { None, Preset, Custom };

    // The error texts, shown as written.
    static const QString& noModifierError();
    static const QString& shiftOnlyError();
    static const QString& unknownKeyError();

    // The 25 combinations of the grid, in grid order.
    static const QList<HotKeyPreset>& presets();

    // `hotKeys` is paused while recording (none: nothing to pause).
    explicit HotKeyRecorderModel(HotKeyManager* hotKeys, QObject* parent = nullptr);
    ~HotKeyRecorderModel() override;

    bool isRecording() const { return m_recording; }
    // Whether the key filter is installed (only while recording).
    bool isFilterInstalled() const { return m_filterInstalled; }
    std::optional<HotKeyPreset> selectedPreset() const { return m_selected; }
    std::optional<HotKeyCombination> recorded() const { return m_recorded; }
    QString errorMessage() const { return m_error; }

    void selectPreset(const HotKeyPreset& preset);
    void startRecording();
    void stopRecording();
    // A key press while recording: a modifier on its own is only a change of
    // modifiers; a key without a modifier, with Shift alone, or outside the
    // stored key table sets the error; anything else is captured and ends
    // the recording. Returns whether the press was taken (always while
    // recording).
    bool handleKeyPress(const QKeyEvent& event);

    // The confirm button: the selected preset wins over a captured combination.
    Confirm confirmAction() const;
    // The combination the confirm button hands on; none without one.
    std::optional<HotKeyCombination> confirmedCombination() const;

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFilter(bool installed);

    HotKeyManager* m_hotKeys;
    bool m_recording = false;
    bool m_filterInstalled = false;
    bool m_paused = false;
    std::optional<HotKeyPreset> m_selected;
    std::optional<HotKeyCombination> m_recorded;
    QString m_error;
};

} // namespace wisp
