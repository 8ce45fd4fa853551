#include "ui/timeline/SnapshotRowView.h"

#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"
#include "util/ByteCountFormatter.h"
#include "util/DateTextFormatter.h"
#include "util/SafeFormatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace wisp {

namespace {

QLabel* iconLabel(const QString& name, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(name, QSize(size, size), color, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

QLabel* textLabel(const QString& text, Fonts::Style style, QWidget* parent,
                  std::optional<QFont::Weight> weight = std::nullopt)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::font(style, weight));
    return label;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

} // namespace

SnapshotRowView::SnapshotRowView(const ProjectSnapshot& snapshot, bool encrypted, bool selected, QWidget* parent)
    : QWidget(parent), m_snapshot(snapshot), m_selected(selected)
{
    setObjectName(QStringLiteral("snapshotRow"));
    const QString dateText = DateTextFormatter::mediumDateShortTime(snapshot.timestamp);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);

    m_select = new QToolButton(this);
    m_select->setObjectName(QStringLiteral("selectSnapshotButton"));
    m_select->setAutoRaise(true);
    m_select->setIconSize(QSize(20, 20));
    m_select->setCursor(Qt::PointingHandCursor);
    m_select->setAccessibleName(format(localized(QStringLiteral("rollback_select_snapshot")), dateText));
    connect(m_select, &QToolButton::clicked, this, &SnapshotRowView::selectRequested);
    row->addWidget(m_select);
    row->addWidget(iconLabel(QStringLiteral("checkmark.circle.fill"), 20, tintColor(Tint::Green), this));

    auto* details = new QVBoxLayout();
    details->setSpacing(4);

    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    first->addWidget(textLabel(dateText, Fonts::Style::Headline, this));
    first->addStretch(1);
    QLabel* age = textLabel(snapshot.relativeTimeString(), Fonts::Style::Caption, this);
    age->setObjectName(QStringLiteral("snapshotAge"));
    age->setForegroundRole(QPalette::PlaceholderText);
    first->addWidget(age);
    details->addLayout(first);

    auto* second = new QHBoxLayout();
    second->setSpacing(8);
    QLabel* project = textLabel(snapshot.projectName, Fonts::Style::Subheadline, this, QFont::Medium);
    project->setObjectName(QStringLiteral("snapshotProject"));
    setTextColor(project, tintColor(Tint::Blue));
    second->addWidget(project);
    if (snapshot.version && !snapshot.version->isEmpty()) {
        QLabel* version = textLabel(format(localized(QStringLiteral("v %@")), *snapshot.version),
                                    Fonts::Style::Caption, this);
        version->setObjectName(QStringLiteral("snapshotVersion"));
        setTextColor(version, tintColor(Tint::Purple));
        second->addWidget(version);
    }
    if (encrypted) {
        QLabel* badge = textLabel(localized(QStringLiteral("project_encrypted")), Fonts::Style::Caption2, this);
        badge->setObjectName(QStringLiteral("snapshotEncrypted"));
        setTextColor(badge, tintColor(Tint::Orange));
        second->addWidget(badge);
    }
    second->addStretch(1);
    auto* size = new QHBoxLayout();
    size->setSpacing(4);
    size->addWidget(iconLabel(QStringLiteral("doc"), 12, palette().color(QPalette::PlaceholderText), this));
    QLabel* sizeText = textLabel(formatByteCountKBToGB(snapshot.fileSize), Fonts::Style::Caption, this);
    sizeText->setObjectName(QStringLiteral("snapshotSize"));
    sizeText->setForegroundRole(QPalette::PlaceholderText);
    size->addWidget(sizeText);
    second->addLayout(size);
    if (snapshot.description) {
        second->addSpacing(4);
        QLabel* description = textLabel(*snapshot.description, Fonts::Style::Caption, this);
        description->setObjectName(QStringLiteral("snapshotDescription"));
        setTextColor(description, tintColor(Tint::Blue));
        second->addWidget(description);
    }
    details->addLayout(second);
    row->addLayout(details, 1);

    auto* restore = new QPushButton(localized(QStringLiteral("rollback_restore")), this);
    restore->setObjectName(QStringLiteral("restoreSnapshotButton"));
    restore->setFlat(true);
    restore->setCursor(Qt::PointingHandCursor);
    restore->setFont(Fonts::font(Fonts::Style::Caption, QFont::DemiBold));
    restore->setAccessibleName(format(localized(QStringLiteral("rollback_restore_snapshot")), dateText));
    setTextColor(restore, tintColor(Tint::Red));
    connect(restore, &QPushButton::clicked, this, &SnapshotRowView::restoreRequested);
    row->addWidget(restore);

    renderSelection();
}

void SnapshotRowView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    renderSelection();
}

void SnapshotRowView::renderSelection()
{
    const QColor color = m_selected ? tintColor(Tint::Blue) : palette().color(QPalette::PlaceholderText);
    m_select->setIcon(QIcon(Icons::pixmap(m_selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                          QSize(20, 20), color, devicePixelRatioF())));
    update();
}

void SnapshotRowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = palette().color(QPalette::Base);
    QColor outline = palette().color(QPalette::Mid);
    if (m_selected) {
        fill = tintColor(Tint::Blue);
        fill.setAlphaF(0.1f);
        outline = tintColor(Tint::Blue);
    }
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 8, 8);
}

} // namespace wisp
