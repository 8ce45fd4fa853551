/*
 * Builds the card for one backup or restore record in a single pass: two icons, a stretching
 * column of details and a column of buttons. The constructor calls buildDetails(), which calls
 * buildTitleLine(); labels that need a tinted ink are put in m_inked on the way, and applyInks()
 * colours them at the end and again on a palette change. The texts are set once from the copied
 * record and the `now` passed in, so fresher ages need a new row. Clicks leave in two ways:
 * showInFolder() goes to the file revealer, while Retry just emits retryRequested() for the owner
 * to act on.
 */
#include "ui/dashboard/ActivityRowView.h"

#include "store/LanguageManager.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/EncryptedBadge.h"
#include "ui/common/Fonts.h"
#include "ui/common/RevealPlan.h"
#include "ui/common/TintButton.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/VersionPill.h"
#include "util/ByteCountFormatter.h"
#include "util/DateTextFormatter.h"
#include "util/SafeFormatter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace wisp {

namespace {

constexpr int kSymbolSize = 20;

// The placeholder role is resolved from the palette when the label paints, so these labels follow
// a palette change by themselves and need no entry in m_inked unless they are to be tinted.
QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::font(Fonts::Style::Caption));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// The record is copied, so the caller's list may change afterwards. The revealer is held by
// reference and must outlive the row.
ActivityRowView::ActivityRowView(const ActivityRecord& record, bool canRetry, const QDateTime& now,
                                 FileRevealer& revealer, QWidget* parent)
    : Card(parent)
    , m_record(record)
    , m_revealer(revealer)
{
    setObjectName(QStringLiteral("activityRow"));
    setHoverOutline(true);
    setContentsMargins(0, 0, 0, 0);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_record.projectName);
    // What a screen reader says after the project name: type, outcome and file name, joined by
    // commas. An empty file name is left out, so the text does not end in a bare comma.
    QStringList spoken{localized(ActivityRecord::rawValue(m_record.type)),
                       localized(m_record.success ? QStringLiteral("✓ Completed") : QStringLiteral("✗ Failed"))};
    if (!m_record.fileName.isEmpty())
        spoken << m_record.fileName;
    setAccessibleDescription(spoken.join(QStringLiteral(", ")));
    const bool backup = m_record.isBackup();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* type = new TintedIcon(backup ? QStringLiteral("arrow.up.circle.fill") : QStringLiteral("arrow.down.circle.fill"),
                                backup ? Tint::Blue : Tint::Green, kSymbolSize, this);
    type->setObjectName(QStringLiteral("typeIcon"));
    auto* status = new TintedIcon(m_record.success ? QStringLiteral("checkmark.circle.fill")
                                                   : QStringLiteral("xmark.circle.fill"),
                                  m_record.success ? Tint::Green : Tint::Red, kSymbolSize, this);
    status->setObjectName(QStringLiteral("statusIcon"));
    row->addWidget(type);
    row->addWidget(status);
    // With the one non-zero stretch in this row, the details take the width that the icons and
    // buttons leave over.
    row->addWidget(buildDetails(now), 1);

    // The buttons stand one above the other: side by side they would leave
    // the details too little room in the longer languages.
    auto* actions = new QVBoxLayout;
    actions->setSpacing(6);
    // This stretch and the equal one after the buttons keep them centred vertically, whether there
    // is one button or two.
    actions->addStretch(1);
    m_showInFolder = new TintButton(localized(QStringLiteral("button_show_in_finder")), Tint::Blue,
                                    TintButton::Look::Soft, this);
    m_showInFolder->setObjectName(QStringLiteral("showInFolderButton"));
    m_showInFolder->setSymbol(QStringLiteral("folder.fill"));
    connect(m_showInFolder, &QPushButton::clicked, this, &ActivityRowView::showInFolder);
    actions->addWidget(m_showInFolder);
    // Retry needs a backup, a failure and a matching project, all three. Otherwise m_retry stays
    // null, which is what retryButton() then returns.
    if (backup && !m_record.success && canRetry) {
        m_retry = new TintButton(localized(QStringLiteral("Retry")), Tint::Orange, TintButton::Look::Soft, this);
        m_retry->setObjectName(QStringLiteral("retryButton"));
        m_retry->setSymbol(QStringLiteral("arrow.clockwise"));
        connect(m_retry, &QPushButton::clicked, this, &ActivityRowView::retryRequested);
        actions->addWidget(m_retry);
        // Both buttons get the wider of the two hints as their minimum: hints of 120 and 80 make
        // both at least 120 wide. Text and symbol are set before measuring.
        const int width = std::max(m_showInFolder->sizeHint().width(), m_retry->sizeHint().width());
        m_showInFolder->setMinimumWidth(width);
        m_retry->setMinimumWidth(width);
    }
    actions->addStretch(1);
    row->addLayout(actions);
    // Has to come after buildDetails(), which fills m_inked; on an empty list it would colour
    // nothing.
    applyInks();
}

// The outcome and the error line in their tints, for the light or the dark
// palette in force.
void ActivityRowView::applyInks()
{
    // The row's own palette decides between light and dark, so all its inked labels agree.
    const bool dark = isDarkPalette(palette());
    for (const auto& [label, tint] : m_inked) {
        // Starts from the label's present palette and replaces one colour, so its other roles are
        // kept. Setting it sends the change event to the label and not to this row, so
        // changeEvent() is not entered again from here.
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, tintColor(tint, dark));
        label->setPalette(p);
        label->setForegroundRole(QPalette::WindowText);
    }
}

void ActivityRowView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyInks();
    Card::changeEvent(event);
}

// Stacks the title line, the optional description and file name, the line of facts and the
// optional error. A missing part gets no widget at all, so it leaves no gap in the column. Each
// call appends to m_inked, so it is meant to run once per row.
QWidget* ActivityRowView::buildDetails(const QDateTime& now)
{
    auto* details = new QWidget(this);
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(buildTitleLine());

    // Makes a one-line label that is shortened to fit. The elide mode is a parameter because a
    // description can lose its end, while a file name is cut in the middle.
    const auto secondaryLine = [details](const QString& text, Qt::TextElideMode mode, const QString& objectName) {
        auto* label = new ElidedLabel(text, mode, 1, details);
        label->setObjectName(objectName);
        label->setFont(Fonts::font(Fonts::Style::Caption));
        label->setForegroundRole(QPalette::PlaceholderText);
        return label;
    };
    if (m_record.description && !m_record.description->isEmpty())
        column->addWidget(secondaryLine(*m_record.description, Qt::ElideRight, QStringLiteral("descriptionLabel")));
    // A failed backup wrote no archive: no name to show. A long one keeps its
    // date and ending in sight.
    if (!m_record.fileName.isEmpty())
        column->addWidget(secondaryLine(m_record.fileName, Qt::ElideMiddle, QStringLiteral("fileNameLabel")));

    auto* facts = new QHBoxLayout;
    facts->setSpacing(16);
    facts->addWidget(captionLabel(DateTextFormatter::mediumDateShortTime(m_record.timestamp), details));
    // Tests whether a size is present, not its value: a recorded size of 0 still gets its label.
    if (m_record.fileSize) {
        QLabel* size = captionLabel(
            format(localized(QStringLiteral("Size: %@")), formatByteCountKBToGB(*m_record.fileSize)), details);
        size->setObjectName(QStringLiteral("sizeLabel"));
        facts->addWidget(size);
    }
    QLabel* age = captionLabel(m_record.relativeTimeString(now), details);
    age->setObjectName(QStringLiteral("ageLabel"));
    facts->addWidget(age);
    QLabel* outcome =
        captionLabel(localized(m_record.success ? QStringLiteral("✓ Completed") : QStringLiteral("✗ Failed")), details);
    outcome->setObjectName(QStringLiteral("outcomeLabel"));
    // The tint is stored, not a finished colour, so applyInks() can pick the light or dark variant
    // each time.
    m_inked.append({outcome, m_record.success ? Tint::Green : Tint::Red});
    facts->addWidget(outcome);
    facts->addStretch(1);
    column->addLayout(facts);

    // A message on a record that succeeded is not shown. The text may run to two lines before it
    // is cut at the right.
    if (m_record.errorMessage && !m_record.success) {
        auto* error = new ElidedLabel(format(localized(QStringLiteral("Error: %@")), *m_record.errorMessage),
                                      Qt::ElideRight, 2, details);
        error->setObjectName(QStringLiteral("errorLabel"));
        error->setFont(Fonts::font(Fonts::Style::Caption));
        m_inked.append({error, Tint::Red});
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
    auto* name = new ElidedLabel(m_record.projectName, Qt::ElideMiddle, 1, line);
    name->setObjectName(QStringLiteral("projectNameLabel"));
    name->setFont(Fonts::font(Fonts::Style::Headline, QFont::Medium));
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    name->setMinimumWidth(40);
    // Caps the label at its full text width plus 2 pixels, so a text 100 pixels wide gets at most
    // 102 and the version pill stays right beside it. The font must be set first, since the width
    // is measured with it.
    name->setMaximumWidth(name->fontMetrics().horizontalAdvance(m_record.projectName) + 2);
    row->addWidget(name, 1);
    if (m_record.version && !m_record.version->isEmpty()) {
        auto* version = new VersionPill(*m_record.version, line);
        version->setObjectName(QStringLiteral("versionPill"));
        row->addWidget(version);
    }
    // A restore gets no badge, even when its record is marked as encrypted.
    if (m_record.isBackup() && m_record.isEncrypted) {
        auto* badge = new EncryptedBadge(line);
        badge->setObjectName(QStringLiteral("encryptedBadge"));
        row->addWidget(badge);
    }
    // No stretch of its own: a long name takes all the room there is.
    row->addStretch();
    const bool backup = m_record.isBackup();
    auto* type = new Pill(localized(ActivityRecord::rawValue(m_record.type)), backup ? Tint::Blue : Tint::Green, line);
    type->setObjectName(QStringLiteral("typePill"));
    type->setFillOpacity(0.2);
    type->setPadding(8, 2);
    row->addWidget(type);
    return line;
}

void ActivityRowView::showInFolder()
{
    // The record picks the path and says whether it is a file; both are passed on together,
    // because the flag describes that very path.
    const ActivityRecord::RevealTarget target = m_record.revealTarget();
    revealInFileManager(m_revealer, target.path, target.isFile);
}

} // namespace wisp
