#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace wisp {

// The bar under the timeline's list while records are selected: how many
// (hidden ones included) and the button that deletes them.
class BackupTimelineSelectionBar : public QWidget {
    Q_OBJECT
public:
    explicit BackupTimelineSelectionBar(QWidget* parent = nullptr);

    void setCount(int count);
    QString countText() const;

signals:
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_count = nullptr;
    QToolButton* m_delete = nullptr;
};

} // namespace wisp
