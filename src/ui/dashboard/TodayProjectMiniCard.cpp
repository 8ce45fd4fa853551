/*
 * Shows one project as a small card: name, version, hot key, last backup, last activity and two
 * buttons. The constructor builds the widgets, and refresh() fills in the texts that depend on
 * time, again at each tick and whenever the last activity changes. TodayProjectTexts does the
 * wording, while the card only compares and applies it. placeButtons() runs on resize and swaps
 * the second button between text and symbol. Clicks leave as signals carrying the project.
 */
#include "ui/dashboard/TodayProjectMiniCard.h"

#include "store/LanguageManager.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Fonts.h"
#include "ui/common/HotKeyText.h"
#include "ui/common/Pill.h"
#include "ui/common/SecondaryLabel.h"
#include "ui/common/Ticker.h"
#include "ui/common/TintButton.h"
#include "ui/common/Tints.h"
#include "ui/common/VersionPill.h"
#include "ui/dashboard/TodaysSessionModel.h"
#include "util/Clock.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace wisp {

namespace {

// The 8 px red dot of a project at risk.
class RiskDot : public QWidget {
public:
    // The fixed size makes the ellipse drawn over rect() a circle.
    explicit RiskDot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tintColor(Tint::Red, isDarkPalette(palette())));
        p.drawEllipse(rect());
    }
};

} // namespace

TodayProjectMiniCard::TodayProjectMiniCard(ProjectPtr project, const std::optional<QDateTime>& lastActivity,
                                           bool isRisky, QWidget* parent)
    : Card(parent), m_project(std::move(project)), m_lastActivity(lastActivity), m_now(Clock::now())
{
    setObjectName(QStringLiteral("todayProjectMiniCard"));
    setRadius(10);
    setMinimumWidth(150);
    // Expanding lets cards in a row share the spare width, down to the minimum of 150 px each.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const TodayProjectTexts texts = TodayProjectTexts::of(*m_project, m_lastActivity, m_now);

    m_riskDot = new RiskDot(this);
    m_riskDot->setObjectName(QStringLiteral("riskDot"));
    m_riskDot->setAccessibleName(localized(QStringLiteral("stats_risky_projects")));
    m_name = new ElidedLabel(texts.name, Qt::ElideMiddle, this);
    m_name->setObjectName(QStringLiteral("miniCardName"));
    m_name->setFont(Fonts::font(Fonts::Style::Subheadline, QFont::DemiBold));
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(m_riskDot);
    title->addWidget(m_name, 1);
    if (texts.version) {
        // Reading the project's version directly relies on texts.version being set only when the
        // project has one.
        m_version = new VersionPill(*m_project->version, this);
        title->addWidget(m_version);
    }

    m_hotKey = new Pill(texts.hotKey.value_or(QString()), Tint::Purple, this);
    m_hotKey->setObjectName(QStringLiteral("miniCardHotKey"));
    m_hotKey->setTextStyle(Fonts::Style::Caption2);
    // The pill is created even without a hot key and then hidden, so m_hotKey is never null.
    m_hotKey->setVisible(texts.hotKey.has_value());
    if (texts.hotKeySpelled)
        HotKeyText::describe(m_hotKey, *texts.hotKeySpelled);
    m_lastBackup = secondaryLabel(QString(), Fonts::Style::Caption, this);
    m_lastBackup->setObjectName(QStringLiteral("miniCardLastBackup"));
    auto* details = new QHBoxLayout;
    details->setSpacing(8);
    details->addWidget(m_hotKey);
    details->addWidget(m_lastBackup);
    details->addStretch();

    m_activity = secondaryLabel(QString(), Fonts::Style::Caption2, this);
    m_activity->setObjectName(QStringLiteral("miniCardLastActivity"));

    m_backup = new TintButton(localized(QStringLiteral("project_backup")), Tint::Blue, TintButton::Look::Filled, this);
    m_backup->setObjectName(QStringLiteral("miniCardBackupButton"));
    m_backup->setPadding(10, 6);
    m_backup->setRadius(6);
    m_reveal = new TintButton(localized(QStringLiteral("button_show_in_finder")), Tint::Blue, TintButton::Look::Soft,
                              this);
    m_reveal->setObjectName(QStringLiteral("miniCardRevealButton"));
    m_reveal->setPadding(10, 6);
    m_reveal->setRadius(6);
    connect(m_backup, &QPushButton::clicked, this, [this] { emit backupRequested(m_project); });
    connect(m_reveal, &QPushButton::clicked, this, [this] { emit showInFolderRequested(m_project); });
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    m_buttons->addWidget(m_backup);
    m_buttons->addWidget(m_reveal);
    m_buttons->addStretch();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(title);
    column->addLayout(details);
    column->addWidget(m_activity);
    // Takes up the spare height, keeping the buttons at the bottom edge when the card is taller
    // than its content.
    column->addStretch();
    column->addLayout(m_buttons);

    setRisky(isRisky);
    // The backup and activity labels were created empty; this first call fills them before the
    // ticker takes over.
    refresh(m_now);
    new Ticker(this, kTickMs, [this] { refresh(Clock::now()); });
}

void TodayProjectMiniCard::setLastActivity(const std::optional<QDateTime>& lastActivity)
{
    if (m_lastActivity == lastActivity)
        return;
    m_lastActivity = lastActivity;
    // Uses the time of the last refresh, so only the activity changes here; the ages move on with
    // the next tick.
    refresh(m_now);
}

void TodayProjectMiniCard::setRisky(bool risky)
{
    m_risky = risky;
    m_riskDot->setVisible(risky);
}

// Applies the texts for the given moment. Labels and accessible names are set only when they
// differ, so a tick that changes nothing causes no relayout and no notice to screen readers. The
// version and hot key pills are not touched here.
void TodayProjectMiniCard::refresh(const QDateTime& now)
{
    m_now = now;
    const TodayProjectTexts texts = TodayProjectTexts::of(*m_project, m_lastActivity, now);
    m_name->setFullText(texts.name);
    // Several cards stand side by side: each button says whose it is.
    const QString backupName = m_backup->text() + QStringLiteral(": ") + texts.name;
    if (m_backup->accessibleName() != backupName)
        m_backup->setAccessibleName(backupName);
    // Taken from the localized text, not from the button's own, because placeButtons() empties
    // that on a narrow card.
    const QString revealName = localized(QStringLiteral("button_show_in_finder")) + QStringLiteral(": ") + texts.name;
    if (m_reveal->accessibleName() != revealName)
        m_reveal->setAccessibleName(revealName);
    if (m_lastBackup->text() != texts.lastBackup)
        m_lastBackup->setText(texts.lastBackup);
    const QString activity = texts.lastActivity.value_or(QString());
    if (m_activity->text() != activity)
        m_activity->setText(activity);
    // Hidden rather than left blank, so that the layout gives the line no room when there is no
    // activity.
    m_activity->setVisible(texts.lastActivity.has_value());
}

void TodayProjectMiniCard::resizeEvent(QResizeEvent* event)
{
    Card::resizeEvent(event);
    placeButtons();
}

void TodayProjectMiniCard::placeButtons()
{
    // A card too narrow for both texts shows the folder symbol in place of
    // "Show in Folder" (the text stays its tooltip).
    const QString text = localized(QStringLiteral("button_show_in_finder"));
    // Measured from the text, since the button's size hint would describe the symbol while that is
    // showing. The 2 * 10 repeats the side padding given to setPadding() in the constructor;
    // change both together.
    const int revealWidth = QFontMetrics(m_reveal->font()).horizontalAdvance(text) + 1 + 2 * 10;
    // For example, a text of 90 px gives 111; with a first button of 80 and spacing of 8, the card
    // needs 199 px inside its margins.
    const bool fits = m_backup->sizeHint().width() + m_buttons->spacing() + revealWidth <= contentsRect().width();
    // A non-empty text means the wide form is showing. When that already matches, nothing is set,
    // so resizing within one form does not disturb the layout.
    if (fits == !m_reveal->text().isEmpty())
        return;
    m_reveal->setText(fits ? text : QString());
    m_reveal->setSymbol(fits ? QString() : QStringLiteral("folder.fill"));
    // The tooltip is needed only with the symbol, where the button shows no words.
    m_reveal->setToolTip(fits ? QString() : text);
}

} // namespace wisp
