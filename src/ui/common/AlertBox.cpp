#include "ui/common/AlertBox.h"

#include "app/WindowOpening.h"
#include "platform/WindowStacking.h"
#include "ui/common/MessageBoxTitle.h"

#include <QPushButton>
#include <QShowEvent>

namespace wisp {

AlertBox::AlertBox(Icon icon, const QString& title, const QString& text, QWidget* opener)
    : QMessageBox(icon, title, text, NoButton)
    , m_opener(stacking::openerOf(opener))
{
    setAccessibleName(title);
    setWindowModality(m_opener ? Qt::WindowModal : Qt::ApplicationModal);
    stacking::parentDialog(this, m_opener);
    // Answered by a button, by Escape or by the close box.
    connect(this, &QDialog::finished, this, [this] { stacking::returnKeyboard(m_opener); });
}

QPushButton* AlertBox::addNamedButton(const QString& text, ButtonRole role)
{
    QPushButton* button = addButton(text, role);
    button->setAccessibleName(text);
    return button;
}

void AlertBox::showEvent(QShowEvent* event)
{
    // The texts are all set by now (setting one rebuilds the box's layout).
    if (!m_titleFitted) {
        fitTitle(*this);
        m_titleFitted = true;
    }
    QMessageBox::showEvent(event); // its size is final from here
    if (event->spontaneous())
        return; // shown again by the window manager: it stays where it is
    // Over the window it belongs to, placed once before it maps (as Qt
    // would place it, but for the frame it will have), inside the work area.
    const QMargins frame = opening::frameBeforeMap(this);
    const QWidget* over = m_opener && m_opener->window()->isVisible() ? m_opener->window() : nullptr;
    const QRect overFrame = over ? over->frameGeometry() : QRect();
    opening::placeFrameAt(this, opening::centredOver(this, frame, overFrame, over ? over->screen() : nullptr));
}

} // namespace wisp
