/*
 * Shows a status as a painted dot beside a label. setStatus derives tint and word from the status
 * and keeps the tint, so that a later palette change can recolour the text without knowing the
 * status.
 */
#include "ui/cloud/CloudStatusLine.h"

#include "ui/cloud/CloudStatusModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace wisp {

// Paints itself from its stored tint, resolving light or dark at each paint.
class CloudStatusLine::Dot : public QWidget {
public:
    Dot(int size, QWidget* parent) : QWidget(parent), m_size(size) { setFixedSize(size, size); }
    void setTint(Tint tint)
    {
        m_tint = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tintColor(m_tint, isDarkPalette(palette())));
        p.drawEllipse(QRectF(0, 0, m_size, m_size));
    }

private:
    int m_size;
    Tint m_tint = Tint::Gray;
};

CloudStatusLine::CloudStatusLine(int dotSize, Fonts::Style style, bool tintText, QWidget* parent)
    : QWidget(parent), m_dot(new Dot(dotSize, this)), m_text(new QLabel(this)), m_tintText(tintText)
{
    // A word left in the plain text colour gets medium weight instead.
    m_text->setFont(tintText ? Fonts::font(style) : Fonts::font(style, QFont::Medium));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    // Gives dot and word a defined state before the first real status arrives; both children must
    // exist by now.
    setStatus(CloudSyncStatus::notConfigured);
}

void CloudStatusLine::setStatus(CloudSyncStatus status)
{
    const Tint tint = CloudStatusModel::statusTint(status);
    m_dot->setTint(tint);
    m_text->setText(CloudStatusModel::statusText(status));
    m_text->setAccessibleName(m_text->text());
    m_tint = tint;
    applyTextColor();
}

void CloudStatusLine::applyTextColor()
{
    if (!m_tintText)
        return;
    QPalette p = m_text->palette();
    // Light or dark is judged by this widget's palette, since the label's own has its WindowText
    // overwritten here.
    p.setColor(QPalette::WindowText, tintColor(m_tint, isDarkPalette(palette())));
    m_text->setPalette(p);
}

QString CloudStatusLine::text() const { return m_text->text(); }

void CloudStatusLine::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The label's colour was fixed for the old palette and must be worked out again. Setting the
    // label's palette does not change this widget's, so this does not loop.
    if (event->type() == QEvent::PaletteChange) {
        m_dot->update();
        applyTextColor();
    }
}

} // namespace wisp
