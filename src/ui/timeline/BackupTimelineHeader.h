#pragma once

#include <QWidget>

class QLabel;

namespace wisp {

// The timeline's title band with the history's totals: all backups and the
// successful ones (the filters never change them).
class BackupTimelineHeader : public QWidget {
    Q_OBJECT
public:
    explicit BackupTimelineHeader(QWidget* parent = nullptr);

    void setCounts(int total, int successful);

private:
    QLabel* m_total = nullptr;
    QLabel* m_successful = nullptr;
};

} // namespace wisp
