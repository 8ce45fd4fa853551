#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace wisp {

class TintedLabel;

// A run's progress: a label with the percentage, a bar, and the file being
// uploaded (absent while none is named).
class CloudSyncProgressBlock : public QWidget {
    Q_OBJECT
public:
    // The form's look (headline label, "current file") or the dashboard
    // card's (caption label, thin bar, "syncing").
    enum class Look { Form, Card };
    explicit CloudSyncProgressBlock(Look look, QWidget* parent = nullptr);

    void setProgress(float progress, const QString& currentFile);
    QString percentText() const;
    QString fileText() const;

private:
    Look m_look;
    TintedLabel* m_percent;
    QProgressBar* m_bar;
    TintedLabel* m_file;
};

} // namespace wisp
