#pragma once

#include "store/Entities.h"
#include "ui/common/ViewEnvironment.h"
#include "ui/settings/HotKeyRecorderModel.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace wisp {

class ElidedLabel;
class Pill;
class TintButton;

// The window in which the user picks a project's hot key: a ready-made
// combination from the grid, or one recorded from the keyboard. The
// combination the confirm button sets stands beside it, as glyphs, spelled
// out in its tooltip and accessible name. Confirming
// hands the combination to `onHotKeyRecorded` once and closes the window;
// closing it any other way hands on nothing. Leaving (closed, hidden or
// destroyed) ends a recording.
class HotKeyRecorderView : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(quint16 keyCode, quint32 modifiers)>;

    HotKeyRecorderView(const ViewEnvironment& env, const ProjectPtr& project, Callback onHotKeyRecorded,
                       QWidget* parent = nullptr);
    ~HotKeyRecorderView() override;

    HotKeyRecorderModel& model() { return m_model; }

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void applyColors();
    // Fixes the heights that change between states to their largest, so
    // the window opened for the recorder never has to scroll.
    void reserveRoom();
    void applyTexts();
    void render();
    void confirm();
    void dismiss();

    HotKeyRecorderModel m_model;
    ProjectPtr m_project;
    Callback m_onHotKeyRecorded;

    QLabel* m_title = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_choose = nullptr;
    QPushButton* m_record = nullptr;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_grid = nullptr;
    QList<QPushButton*> m_cells;
    QLabel* m_recordingPrompt = nullptr;
    QPushButton* m_cancelRecording = nullptr;
    QWidget* m_messages = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_cancel = nullptr;
    Pill* m_combination = nullptr;
    TintButton* m_confirm = nullptr;
};

} // namespace wisp
