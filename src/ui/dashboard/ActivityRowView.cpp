#include "ui/dashboard/ActivityRowView.h"

#include "store/LanguageManager.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"
#include "util/ByteCountFormatter.h"
#include "util/DateTextFormatter.h"
#include "util/SafeFormatter.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace wisp {

namespace {

constexpr int kIconSize = 20;

// Rendering an SVG costs more than the rest of a row: a list of a hundred
// rows draws each symbol once.
QPixmap symbol(const QString& name, int size, const QColor& color, qreal ratio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(size).arg(color.rgba()).arg(ratio);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, Icons::pixmap(name, QSize(size, size), color, ratio));
    return *it;
}

QLabel* iconLabel(const QString& name, Tint tint, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbol(name, kIconSize, tintColor(tint), parent->devicePixelRatioF()));
    label->setFixedSize(kIconSize, kIconSize);
    return label;
}

QLabel* captionLabel(const QString& text, QWidget* parent, std::optional<Tint> tint = std::nullopt)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::font(Fonts::Style::Caption));
    if (tint) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, tintColor(*tint));
        label->setPalette(p);
    } else {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

ElidedLabel* secondaryLine(const QString& text, int maxLines, QWidget* parent)
{
    auto* label = new ElidedLabel(text, maxLines, parent);
    label->setFont(Fonts::font(Fonts::Style::Caption));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QPushButton* makeActionButton(const QString& name, const QString& text, Tint tint)
{
    auto* button = new QPushButton(QIcon(symbol(name, 16, tintColor(tint), 2.0)), text);
    button->setFlat(true);
    button->setFont(Fonts::font(Fonts::Style::Caption, QFont::Medium));
    button->setAccessibleName(text);
    return button;
}

} // namespace

ActivityRowView::ActivityRowView(const ActivityRecord& record, bool canRetry, const QDateTime& now, QWidget* parent)
    : QWidget(parent)
    , m_record(record)
{
    setObjectName(QStringLiteral("activityRow"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    const bool backup = m_record.isBackup();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    QLabel* type = iconLabel(backup ? QStringLiteral("arrow.up.circle.fill") : QStringLiteral("arrow.down.circle.fill"),
                             backup ? Tint::Blue : Tint::Green, this);
    type->setObjectName(QStringLiteral("typeIcon"));
    QLabel* status = iconLabel(m_record.success ? QStringLiteral("checkmark.circle.fill")
                                                : QStringLiteral("xmark.circle.fill"),
                               m_record.success ? Tint::Green : Tint::Red, this);
    status->setObjectName(QStringLiteral("statusIcon"));
    row->addWidget(type);
    row->addWidget(status);
    row->addWidget(buildDetails(now), 1);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(6);
    m_showInFolder = makeActionButton(QStringLiteral("folder.fill"), localized(QStringLiteral("button_show_in_finder")),
                                      Tint::Blue);
    m_showInFolder->setObjectName(QStringLiteral("showInFolderButton"));
    connect(m_showInFolder, &QPushButton::clicked, this, &ActivityRowView::showInFolder);
    actions->addWidget(m_showInFolder);
    if (backup && !m_record.success && canRetry) {
        m_retry = makeActionButton(QStringLiteral("arrow.clockwise"), localized(QStringLiteral("Retry")), Tint::Orange);
        m_retry->setObjectName(QStringLiteral("retryButton"));
        connect(m_retry, &QPushButton::clicked, this, &ActivityRowView::retryRequested);
        actions->addWidget(m_retry);
    }
    row->addLayout(actions);
    setAccessibleName(m_record.projectName);
}

QWidget* ActivityRowView::buildDetails(const QDateTime& now)
{
    auto* details = new QWidget(this);
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(buildTitleLine());

    if (m_record.description && !m_record.description->isEmpty()) {
        ElidedLabel* description = secondaryLine(*m_record.description, 1, details);
        description->setObjectName(QStringLiteral("descriptionLabel"));
        column->addWidget(description);
    }
    // A failed backup wrote no archive: no name to show.
    if (!m_record.fileName.isEmpty()) {
        ElidedLabel* file = secondaryLine(m_record.fileName, 1, details);
        file->setObjectName(QStringLiteral("fileNameLabel"));
        column->addWidget(file);
    }

    auto* facts = new QHBoxLayout;
    facts->setSpacing(16);
    facts->addWidget(captionLabel(DateTextFormatter::mediumDateShortTime(m_record.timestamp), details));
    if (m_record.fileSize) {
        QLabel* size = captionLabel(format(localized(QStringLiteral("Size: %@")), formatByteCountKBToGB(*m_record.fileSize)),
                                    details);
        size->setObjectName(QStringLiteral("sizeLabel"));
        facts->addWidget(size);
    }
    m_age = captionLabel(m_record.relativeTimeString(now), details);
    m_age->setObjectName(QStringLiteral("ageLabel"));
    facts->addWidget(m_age);
    QLabel* outcome = captionLabel(localized(m_record.success ? QStringLiteral("✓ Completed") : QStringLiteral("✗ Failed")),
                                   details, m_record.success ? Tint::Green : Tint::Red);
    outcome->setObjectName(QStringLiteral("outcomeLabel"));
    facts->addWidget(outcome);
    facts->addStretch(1);
    column->addLayout(facts);

    if (m_record.errorMessage && !m_record.success) {
        auto* error = new ElidedLabel(format(localized(QStringLiteral("Error: %@")), *m_record.errorMessage), 2, details);
        error->setObjectName(QStringLiteral("errorLabel"));
        error->setFont(Fonts::font(Fonts::Style::Caption));
        QPalette p = error->palette();
        p.setColor(QPalette::WindowText, tintColor(Tint::Red));
        error->setPalette(p);
        column->addWidget(error);
    }
    return details;
}

QWidget* ActivityRowView::buildTitleLine()
{
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* name = new ElidedLabel(m_record.projectName, 1, line);
    name->setObjectName(QStringLiteral("projectNameLabel"));
    name->setFont(Fonts::font(Fonts::Style::Headline, QFont::Medium));
    row->addWidget(name, 1);
    // version pill, encrypted badge, type pill: from the views kit
    return line;
}

void ActivityRowView::refreshAge(const QDateTime& now)
{
    m_age->setText(m_record.relativeTimeString(now));
}

void ActivityRowView::showInFolder()
{
    const ActivityRecord::RevealTarget target = m_record.revealTarget();
    QTimer::singleShot(0, [target] {
        // revealInFileManager(target.path, target.isFile);
    });
}

void ActivityRowView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void ActivityRowView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void ActivityRowView::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

void ActivityRowView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(palette().color(QPalette::Base));
    QColor border = palette().color(m_hovered ? QPalette::Highlight : QPalette::Mid);
    border.setAlphaF(m_hovered ? 0.35 : 0.5);
    p.setPen(QPen(border, 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace wisp
