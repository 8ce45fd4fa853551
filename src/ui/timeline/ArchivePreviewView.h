#pragma once

#include "app/ModalWindowController.h"
#include "ui/timeline/ArchivePreviewModel.h"

#include <QWidget>

class QLabel;
class QScrollArea;

namespace wisp {

// The archive preview window's content: the backup's date and project over
// the names at the top of its archive, or a line saying they cannot be shown.
// Shows the names as they were when it opened; nothing is refreshed.
class ArchivePreviewView : public QWidget, public ScrollingWindowContent {
    Q_OBJECT
public:
    explicit ArchivePreviewView(ArchivePreviewModel model, QWidget* parent = nullptr);

    static constexpr int windowWidth = 550;
    static constexpr int windowHeight = 450;

    const ArchivePreviewModel& model() const { return m_model; }

private:
    void retranslate();

    ArchivePreviewModel m_model;
    QLabel* m_title = nullptr;
    QScrollArea* m_list = nullptr;
    QLabel* m_unavailable = nullptr;
};

} // namespace wisp
