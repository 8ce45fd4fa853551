#include "ui/common/RadioRow.h"

#include "ui/common/Fonts.h"
#include "ui/common/SettingsCard.h"

#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace wisp {

RadioRow::RadioRow(const QString& title, const QString& description, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    m_button = new QRadioButton(title, this);
    m_button->setFont(Fonts::font(Fonts::Style::Body, QFont::Medium));
    m_button->setAccessibleName(title);
    m_button->setAccessibleDescription(description);
    column->addWidget(m_button);
    m_description = SettingsCard::caption(description, this);
    // The description lines up with the title, past the radio's circle.
    QStyleOptionButton option;
    option.initFrom(m_button);
    const int indent = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, m_button)
                       + style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, m_button);
    m_description->setContentsMargins(indent, 0, 0, 0);
    column->addWidget(m_description);
    connect(m_button, &QRadioButton::clicked, this, [this] {
        ++m_clicks;
        emit clicked();
    });
    // A screen reader turns the button on without a click: that chooses it
    // too. A click turns it on and then reports itself, so one turn later
    // tells the two apart.
    connect(m_button, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        const quint64 clicks = m_clicks;
        QMetaObject::invokeMethod(
            this, [this, clicks] {
                if (m_clicks == clicks)
                    emit clicked();
            },
            Qt::QueuedConnection);
    });
}

void RadioRow::setChecked(bool checked)
{
    const QSignalBlocker blocker(m_button);
    m_button->setChecked(checked);
}

} // namespace wisp
