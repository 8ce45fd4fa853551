#pragma once

#include "app/ModalWindowController.h"
#include "ui/timeline/RestoreConfirmationModel.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace wisp {

class AlertRegion;
class RollbackManager;
class SelectableText;
class TintButton;
class TintedIcon;

// The window that confirms and runs the restore of one snapshot: what is
// restored, the safety-archive switch, the password when the snapshot is
// protected, then the restore's progress and outcome. After a success it
// closes itself; after a failure it says why, below the failed line, and
// offers a retry, which clears the reason. While the restore runs
// there is no Cancel, and Escape does nothing (the window is busy).
// Every part keeps its room in every state (the status block's before it
// shows; the progress line and the outcome take turns in one place, and so
// do the success message and the failure's reason, with the room of the
// longest reason a restore gives), so the
// window opens as tall as the restore's end needs and never has to scroll
// when the state changes; laid out anew (another language) it takes the room
// the new texts need. A reason longer than its room (a path through folders
// of long names) shows its name shortened in the middle (SelectableText).
// The keyboard starts on the password the restore waits for, else on
// Cancel, never on the restore; a failure moves it to the reason, an alert
// a screen reader tells (AlertRegion), or to Retry when there is none.
class RestoreConfirmationView : public QWidget,
                                public BusyWindowContent,
                                public StatefulWindowContent,
                                public ScrollingWindowContent {
    Q_OBJECT
public:
    static constexpr int windowWidth = 450;
    static constexpr int windowHeight = 500;
    static constexpr int closeDelayMs = 3000;

    RestoreConfirmationView(RollbackManager& manager, const ProjectSnapshot& snapshot, bool encrypted,
                            QWidget* parent = nullptr);

    // Opens the window for `snapshot` (replacing any open secondary window).
    static ModalWindowHandle present(RollbackManager& manager, const ProjectSnapshot& snapshot, bool encrypted);

    const RestoreConfirmationModel& model() const { return m_model; }
    bool isBusy() const override { return m_model.state() == RestoreConfirmationModel::State::Restoring; }
    int heightForEveryState(int width) const override;
    // The window's: its width, and as tall as the largest state needs.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void render();
    // Scrolls the progress or the outcome into view (the buttons are always there).
    void revealStatus();
    void primaryAction();
    void performRestore();
    // `failureText`: the restore's own, when it failed (none when the
    // manager refused to start it).
    void handleRestoreResult(bool success, const std::optional<QString>& failureText = std::nullopt);
    // Closes this view's own window, and only while it is still open.
    void closeWindow();

    RollbackManager& m_manager;
    RestoreConfirmationModel m_model;
    RestoreConfirmationModel::State m_shownState = RestoreConfirmationModel::State::Ready;
    bool m_fitPending = false;
    bool m_focusPlaced = false;

    QScrollArea* m_scroll = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QList<QLabel*> m_detailLines;
    QCheckBox* m_createBackup = nullptr;
    QLabel* m_backupHelp = nullptr;
    QWidget* m_passwordBlock = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_warning = nullptr;
    QWidget* m_statusBlock = nullptr;
    QProgressBar* m_progress = nullptr;
    QStackedWidget* m_statusLines = nullptr;
    QLabel* m_progressStatus = nullptr;
    QWidget* m_outcome = nullptr;
    TintedIcon* m_outcomeIcon = nullptr;
    QLabel* m_outcomeText = nullptr;
    QStackedWidget* m_outcomeNote = nullptr;
    QLabel* m_successMessage = nullptr;
    AlertRegion* m_failureAlert = nullptr;
    SelectableText* m_failureText = nullptr;
    QWidget* m_buttonBar = nullptr;
    QPushButton* m_cancel = nullptr;
    TintButton* m_main = nullptr;
};

} // namespace wisp
