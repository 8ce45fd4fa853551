#pragma once

#include <QWidget>

namespace wisp {

// Dims the editor while a save completes and shows the "saving" card.
class ProjectSavingOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ProjectSavingOverlay(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace wisp
