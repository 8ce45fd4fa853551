/*
 * Builds the card for one backup record: a selection toggle, the outcome icon, the details, and
 * buttons to preview and reveal. The contents are laid out once in the constructor, and afterwards
 * only the selected state changes. The row does not decide its own selection: a click is undone
 * and reported through selectToggled(), and the owner's setSelected() then updates card and toggle
 * together. The age text is worked out from the `now` passed in and does not advance by itself.
 */
#include "ui/timeline/BackupTimelineRow.h"

#include "store/LanguageManager.h"
#include "ui/common/ArchiveNameInfo.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/EncryptedBadge.h"
#include "ui/common/Fonts.h"
#include "ui/common/Pill.h"
#include "ui/common/RelativeTime.h"
#include "ui/common/RevealPlan.h"
#include "ui/common/TintButton.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/Tints.h"
#include "ui/common/VersionPill.h"
#include "util/ByteCountFormatter.h"
#include "util/DateTextFormatter.h"
#include "util/SafeFormatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace wisp {

namespace {

// Plain text is set explicitly because QLabel otherwise guesses the format, and an error message
// containing markup would be rendered instead of shown as written.
QLabel* textLabel(const QString& text, Fonts::Style style, QWidget* parent, std::optional<QFont::Weight> weight = {})
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::font(style, weight));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Changes the text colour in this label's own palette only; the other roles keep their values.
void tintText(QLabel* label, Tint tint)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tintColor(tint));
    label->setPalette(palette);
}

// Uses the height of a text line in the given style, so symbols scale with the fonts beside them.
int symbolSize(Fonts::Style style) { return QFontMetrics(Fonts::font(style)).height(); }

// The row's check box: a filled blue check mark when selected, an empty
// circle otherwise, with no button frame around it.
class SelectionToggle : public QAbstractButton {
public:
    SelectionToggle(int size, QWidget* parent) : QAbstractButton(parent), m_size(size)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // Reachable with Tab but not focused by a mouse click, so clicking does not bring up the
        // focus ring.
        setFocusPolicy(Qt::TabFocus);
    }
    // Two spare pixels on each side leave room for the focus ring around the symbol.
    QSize sizeHint() const override { return {m_size + 4, m_size + 4}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = isChecked() ? tintColor(Tint::Blue) : palette().color(QPalette::PlaceholderText);
        const QString symbol = isChecked() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
        // Centres the symbol even if the layout gives more room than asked: with a size of 20 in a
        // 24 by 24 widget, the box starts at 2, 2.
        const QRect box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
        // The pixmap is requested for the screen's pixel ratio, so it stays sharp on high-density
        // displays.
        p.drawPixmap(box, Icons::pixmap(symbol, box.size(), color, devicePixelRatioF()));
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            // Half of the 1.5 wide pen falls outside the ellipse, so an inset of 1 keeps the ring
            // from being clipped at the widget's edge.
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    int m_size;
};

} // namespace

// The two symbols and the preview icon share one size, taken from the Title3 font. Selection
// starts off; the owner applies the model's state afterwards through setSelected().
BackupTimelineRow::BackupTimelineRow(const BackupRecord& record, const QDateTime& now, FileRevealer& revealer,
                                     QWidget* parent)
    : Card(parent), m_record(record), m_revealer(revealer)
{
    setObjectName(QStringLiteral("timelineRow"));
    setContentsMargins(16, 12, 16, 12);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    const int bigSymbol = symbolSize(Fonts::Style::Title3);
    m_check = new SelectionToggle(bigSymbol, this);
    m_check->setObjectName(QStringLiteral("selectButton"));
    // The row's buttons name the backup they act on, as a list of buttons has no rows.
    const QString backupName =
        record.projectName + QStringLiteral(", ") + DateTextFormatter::mediumDateShortTime(record.timestamp);
    m_check->setAccessibleName(backupName);
    // A click and assistive technology's toggle both arrive here; the
    // timeline decides, and its answer comes back through setSelected().
    connect(m_check, &QAbstractButton::toggled, this, [this](bool on) {
        // When setSelected() changes the box, the card already holds the new state, so the values
        // match and nothing is reported. Only a toggle from outside gets past this line.
        if (on == isSelected())
            return;
        {
            // The box goes back to the card's state without a second toggled signal. On an
            // unselected row a click brings `on` = true; the box returns to false, selectToggled()
            // goes out, and the box is filled only if setSelected(true) follows. Without this
            // step, a refused toggle would leave box and card disagreeing.
            const QSignalBlocker block(m_check);
            m_check->setChecked(!on);
        }
        emit selectToggled();
    });
    layout->addWidget(m_check, 0, Qt::AlignVCenter);

    auto* outcome = new TintedIcon(record.success ? QStringLiteral("checkmark.circle.fill")
                                                  : QStringLiteral("xmark.circle.fill"),
                                   record.success ? Tint::Green : Tint::Red, bigSymbol, this);
    outcome->setObjectName(QStringLiteral("outcomeIcon"));
    layout->addWidget(outcome, 0, Qt::AlignVCenter);
    // The details are the only item with a stretch factor, so they take the spare width and the
    // buttons line up at the right edge.
    layout->addWidget(makeDetails(now), 1);

    auto* preview = new QToolButton(this);
    preview->setObjectName(QStringLiteral("previewButton"));
    preview->setAutoRaise(true);
    preview->setCursor(Qt::PointingHandCursor);
    preview->setIcon(Icons::icon(QStringLiteral("eye"), tintColor(Tint::Blue)));
    preview->setIconSize(QSize(bigSymbol, bigSymbol));
    preview->setToolTip(localized(QStringLiteral("timeline_preview_title")));
    preview->setAccessibleName(preview->toolTip() + QStringLiteral(": ") + backupName);
    connect(preview, &QToolButton::clicked, this, &BackupTimelineRow::previewRequested);
    layout->addWidget(preview, 0, Qt::AlignVCenter);

    auto* reveal = new TintButton(localized(QStringLiteral("button_show_in_finder")), Tint::Blue,
                                  TintButton::Look::Soft, this);
    reveal->setObjectName(QStringLiteral("revealButton"));
    reveal->setAccessibleName(reveal->text() + QStringLiteral(": ") + backupName);
    reveal->setTextStyle(Fonts::pixelSize(Fonts::Style::Caption));
    reveal->setPadding(8, 4);
    // The path is chosen at the click, and isFile passes on whether it names the archive or the
    // source.
    connect(reveal, &TintButton::clicked, this, [this] {
        bool isFile = false;
        const QString path = revealPath(m_record, &isFile);
        revealInFileManager(m_revealer, path, isFile);
    });
    layout->addWidget(reveal, 0, Qt::AlignVCenter);

    setSelected(false);
}

// Reads m_record, so it can only be called once the constructor's initialisers have run. The
// returned widget is already a child of the row; the caller just places it in the layout.
QWidget* BackupTimelineRow::makeDetails(const QDateTime& now)
{
    auto* details = new QWidget(this);
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* date = textLabel(DateTextFormatter::mediumDateShortTime(m_record.timestamp), Fonts::Style::Headline, details);
    date->setObjectName(QStringLiteral("dateLabel"));
    first->addWidget(date);
    auto* age = new Pill(RelativeTime::timelineText(m_record.timestamp, now), Tint::Blue, details);
    age->setObjectName(QStringLiteral("agePill"));
    age->setSecondaryText(true);
    age->setPadding(8, 2);
    first->addWidget(age);
    first->addStretch(1);
    column->addLayout(first);

    // The version and description are taken from the archive's path, not from fields of the
    // record. Each is optional, and its pill is left out when the path yields none.
    const ArchiveNameInfo name = ArchiveNameInfo::fromPath(m_record.backupPath);
    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    // Cutting in the middle keeps both ends of a long name visible, which helps when projects
    // share a beginning and differ in a suffix.
    auto* project = new ElidedLabel(m_record.projectName, Qt::ElideMiddle, details);
    project->setFont(Fonts::font(Fonts::Style::Subheadline, QFont::Medium));
    project->setObjectName(QStringLiteral("projectLabel"));
    tintText(project, Tint::Blue);
    second->addWidget(project);
    if (name.version)
        second->addWidget(new VersionPill(*name.version, details));
    // A record may have no configuration, so its presence is tested before the password flag is
    // read; without one, no badge appears.
    if (m_record.config && m_record.config->usePassword)
        second->addWidget(new EncryptedBadge(details));
    second->addSpacing(4);
    const int caption = symbolSize(Fonts::Style::Caption);
    second->addWidget(new TintedIcon(QStringLiteral("doc"), QPalette::PlaceholderText, caption, details));
    auto* size = textLabel(formatByteCountKBToGB(m_record.fileSize), Fonts::Style::Caption, details);
    size->setObjectName(QStringLiteral("sizeLabel"));
    size->setForegroundRole(QPalette::PlaceholderText);
    second->addWidget(size);
    if (name.description) {
        auto* description = new Pill(*name.description, Tint::Blue, details);
        description->setObjectName(QStringLiteral("descriptionPill"));
        description->setShrinksFirst();
        // The description takes the line's spare width. Without one, the stretch in the other
        // branch fills that room, so the items before it stay packed to the left.
        second->addWidget(description, 1);
    } else {
        second->addStretch(1);
    }
    column->addLayout(second);

    // Depends on the message alone, not on the outcome, so a successful record that carries a
    // message shows it too.
    if (m_record.errorMessage) {
        // Errors can be long: they wrap under the rest.
        auto* error = textLabel(format(localized(QStringLiteral("Error: %@")), *m_record.errorMessage),
                                Fonts::Style::Caption, details);
        error->setObjectName(QStringLiteral("errorLabel"));
        error->setWordWrap(true);
        tintText(error, Tint::Red);
        column->addWidget(error);
    }
    return details;
}

void BackupTimelineRow::setSelected(bool selected)
{
    // The card must change before the box. setChecked() sends toggled at once, and the
    // constructor's handler compares it with isSelected(); in the reverse order it would take this
    // for a user's click, put the box back and emit selectToggled().
    Card::setSelected(selected);
    m_check->setChecked(selected);
}

// Gives the archive's path when the record has one, else the source path, as for a backup that
// left no archive. Only the text is tested, not whether the path exists on disk. `isFile` may be
// null; otherwise it is set to true for the archive and false for the source.
QString BackupTimelineRow::revealPath(const BackupRecord& record, bool* isFile)
{
    const bool hasArchive = !record.backupPath.isEmpty();
    if (isFile)
        *isFile = hasArchive;
    return hasArchive ? record.backupPath : record.sourcePath;
}

} // namespace wisp
