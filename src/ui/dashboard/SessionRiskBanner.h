#pragma once

#include <QWidget>

class QLabel;

namespace wisp {

class TintButton;

// The orange warning under today's session: how many projects changed since
// their last backup, with "Back up now" and "Dismiss".
class SessionRiskBanner : public QWidget {
    Q_OBJECT
public:
    explicit SessionRiskBanner(QWidget* parent = nullptr);

    void setCount(qsizetype count);
    // Off while the banner's backups are running.
    void setBackUpEnabled(bool enabled);

    QLabel* messageLabel() const { return m_message; }
    TintButton* backUpButton() const { return m_backUp; }
    TintButton* dismissButton() const { return m_dismiss; }

signals:
    void backUpRequested();
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_message;
    TintButton* m_backUp;
    TintButton* m_dismiss;
    qsizetype m_count = -1;
};

} // namespace wisp
