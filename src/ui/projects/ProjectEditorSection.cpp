#include "ui/projects/ProjectEditorSection.h"

#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace wisp {

ProjectEditorSection::ProjectEditorSection(ProjectConfigurationModel& model, const QString& symbol,
                                           const QString& titleKey, QWidget* parent)
    : QFrame(parent), m_model(model)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(16);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::pixmap(symbol, QSize(18, 18), palette().color(QPalette::WindowText), devicePixelRatioF()));
    icon->setFixedSize(18, 18);
    auto* title = new QLabel(localized(titleKey), this);
    title->setFont(Fonts::font(Fonts::Style::Headline));
    title->setWordWrap(true);
    title->setAccessibleName(title->text());
    header->addWidget(icon, 0, Qt::AlignVCenter);
    header->addWidget(title, 1);
    outer->addLayout(header);
    m_body = new QVBoxLayout();
    m_body->setSpacing(16);
    outer->addLayout(m_body);
}

QLabel* ProjectEditorSection::caption(const QString& key, QWidget* parent)
{
    auto* label = new QLabel(localized(key), parent);
    label->setFont(Fonts::font(Fonts::Style::Subheadline));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

void ProjectEditorSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.08);
    painter.setPen(QPen(border, 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace wisp
