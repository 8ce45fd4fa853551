#pragma once

#include "cloud/CloudSyncRecord.h"

#include <QWidget>

class QLabel;

namespace wisp {

class ElidedLabel;
class TintedIcon;
class TintedLabel;

// One upload in the Cloud Sync tab's recent history: outcome symbol, file
// name over "project • drive • size" (both shortened in the middle to the
// row's width), and its age over the outcome word.
class SyncHistoryRow : public QWidget {
    Q_OBJECT
public:
    explicit SyncHistoryRow(QWidget* parent = nullptr);

    void setRecord(const CloudSyncRecord& record);
    // Counts the age again (the section's ticker).
    void refreshAge();
    QString fileNameText() const;
    QString outcomeText() const;
    QString ageText() const;

private:
    CloudSyncRecord m_record;
    TintedIcon* m_symbol;
    ElidedLabel* m_name;
    ElidedLabel* m_summary;
    TintedLabel* m_age;
    TintedLabel* m_outcome;
};

} // namespace wisp
