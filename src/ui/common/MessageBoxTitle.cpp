#include "ui/common/MessageBoxTitle.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSpacerItem>

#include <cmath>

namespace wisp {

namespace {
// The window buttons and the frame's padding of a common title bar.
constexpr int kTitleBarControls = 150;
} // namespace

int titleBarWidth(const QMessageBox& box)
{
    QString title = box.windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !title.contains(program))
        title += QStringLiteral(" — ") + program;
    // Title bars set their text bold, and often a little larger.
    QFont font = box.font();
    font.setBold(true);
    if (font.pixelSize() > 0)
        font.setPixelSize(int(std::ceil(font.pixelSize() * 1.1)));
    else
        font.setPointSizeF(font.pointSizeF() * 1.1);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarControls;
}

void fitTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(titleBarWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace wisp
