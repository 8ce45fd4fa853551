#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace wisp {

// Asks before the timeline deletes the selected backups: how many will go, and
// Cancel or Delete. Deletes nothing itself; it reports the button pressed.
// Escape is Cancel, Return is Delete.
class BackupTimelineDeleteConfirmation : public QWidget {
    Q_OBJECT
public:
    explicit BackupTimelineDeleteConfirmation(int count, QWidget* parent = nullptr);

    static constexpr int windowWidth = 460;
    static constexpr int windowHeight = 240;

signals:
    void cancelRequested();
    void confirmRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retranslate();

    int m_count = 0;
    QLabel* m_heading = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace wisp
