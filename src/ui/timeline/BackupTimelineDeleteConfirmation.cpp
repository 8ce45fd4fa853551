/*
 * Asks the user to confirm the deletion of a number of backups and passes the answer on; it
 * deletes nothing itself. The buttons lead to cancelRequested and confirmRequested, and the
 * keyboard goes through the same buttons, so each answer has one path. The texts are set in
 * retranslate(), at the end of construction and at each language change.
 */
#include "ui/timeline/BackupTimelineDeleteConfirmation.h"

#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/TintButton.h"
#include "ui/common/Tints.h"
#include "util/SafeFormatter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wisp {

BackupTimelineDeleteConfirmation::BackupTimelineDeleteConfirmation(int count, QWidget* parent)
    : QWidget(parent), m_count(count)
{
    setObjectName(QStringLiteral("timelineDeleteConfirmation"));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::pixmap(QStringLiteral("AppIcon"), QSize(40, 40), std::nullopt, devicePixelRatioF()));
    // In logical pixels, so the icon takes the same room whatever the screen's pixel ratio.
    icon->setFixedSize(40, 40);
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("deleteHeading"));
    m_heading->setFont(Fonts::font(Fonts::Style::Title3, QFont::Bold));
    m_heading->setWordWrap(true);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("deleteMessage"));
    m_message->setFont(Fonts::font(Fonts::Style::Body));
    m_message->setForegroundRole(QPalette::PlaceholderText);
    m_message->setWordWrap(true);
    texts->addWidget(m_heading);
    texts->addWidget(m_message);
    top->addLayout(texts, 1);
    root->addLayout(top);
    // Takes the spare height, so the buttons sit at the bottom edge.
    root->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // White on the deep red, which reads in both themes.
    auto* destructive = new TintButton(QString(), Tint::Red, TintButton::Look::Filled, this);
    destructive->setTextStyle(Fonts::pixelSize(Fonts::Style::Body), QFont::DemiBold);
    destructive->setPadding(16, 6);
    destructive->setRadius(6);
    m_delete = destructive;
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    buttons->addWidget(m_cancel);
    // Pushes the two buttons apart, Cancel to one side and Delete to the other.
    buttons->addStretch(1);
    buttons->addWidget(m_delete);
    root->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &BackupTimelineDeleteConfirmation::cancelRequested);
    connect(m_delete, &QPushButton::clicked, this, &BackupTimelineDeleteConfirmation::confirmRequested);
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this,
            &BackupTimelineDeleteConfirmation::retranslate);
    // Needs the labels and both buttons to exist: it writes to them without a check, and until
    // then they have no text.
    retranslate();
}

// The focus is set at each show, not once in the constructor, so a window shown again starts from
// Cancel even if Delete had the focus before.
void BackupTimelineDeleteConfirmation::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Keys reach this window's handler through a focused child; Space on the
    // focused button is the safe choice.
    m_cancel->setFocus();
}

// Gets the keys that the focused child has not taken. Space is used up by the focused button, so
// with the focus on Cancel it cancels, while a Return or Enter that arrives here confirms the
// deletion.
void BackupTimelineDeleteConfirmation::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // click() emits the button's clicked signal, so a key has the same effect as the mouse,
        // and does nothing while the button is disabled.
        m_cancel->click();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_delete->click();
        break;
    default:
        // The base class ignores keys it has no use for, which lets them travel on to the parent.
        // The keys handled above stay accepted and stop here.
        QWidget::keyPressEvent(event);
    }
}

// Sets the translated texts anew. The count is kept in m_count because the message has to be
// formatted again for each language: with 3, the new language's pattern is filled with 3.
void BackupTimelineDeleteConfirmation::retranslate()
{
    const QString title = localized(QStringLiteral("timeline_delete_confirm_title"));
    m_heading->setText(title);
    m_message->setText(format(localized(QStringLiteral("timeline_delete_confirm_message")), m_count));
    m_cancel->setText(localized(QStringLiteral("timeline_delete_confirm_cancel")));
    // Copied from the button's text, so it has to follow setText; the same goes for Delete below.
    m_cancel->setAccessibleName(m_cancel->text());
    m_delete->setText(localized(QStringLiteral("timeline_delete_confirm_proceed")));
    m_delete->setAccessibleName(m_delete->text());
    setAccessibleName(title);
    // Without a surrounding window, window() is this widget itself, and the title is left alone.
    if (window() != this)
        window()->setWindowTitle(title);
}

} // namespace wisp
