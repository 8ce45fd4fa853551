#pragma once

#include "ui/cloud/SyncRecordDetailModel.h"

#include <QScrollArea>

class QVBoxLayout;

namespace wisp {

class FileRevealer;

// Everything worth showing of one upload: outcome and file, status and drive
// (for iCloud Drive a button that shows the uploaded file), the date, size and
// paths, and a failure's error.
class CloudSyncRecordDetailView : public QScrollArea {
    Q_OBJECT
public:
    CloudSyncRecordDetailView(const CloudSyncRecord& record, FileRevealer& revealer, QWidget* parent = nullptr);

    const SyncRecordDetailModel& model() const { return m_model; }

private:
    void openICloudFolder();

    SyncRecordDetailModel m_model;
    FileRevealer& m_revealer;
};

} // namespace wisp
