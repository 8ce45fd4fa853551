/*
 * Builds one row of the snapshot list and keeps its colours right. The constructor lays out the
 * widgets once from the snapshot; after that only the selection mark and a few colours change,
 * through applyLook. That method runs at the end of construction, when setSelected changes the
 * state, and when the palette changes. The selected state itself lives in Card, so applyLook reads
 * it back from there. Clicks leave the row as signals, and its look stays as it was until the
 * owner calls setSelected.
 */
#include "ui/timeline/SnapshotRowView.h"

#include "store/LanguageManager.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/EncryptedBadge.h"
#include "ui/common/Fonts.h"
#include "ui/common/Pill.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/Tints.h"
#include "ui/common/VersionPill.h"
#include "util/ByteCountFormatter.h"
#include "util/DateTextFormatter.h"
#include "util/SafeFormatter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace wisp {

// The snapshot is copied into m_snapshot, but `encrypted` is not kept: the badge is decided here
// once, so a change of protection needs a new row.
SnapshotRowView::SnapshotRowView(const ProjectSnapshot& snapshot, bool encrypted, bool selected, QWidget* parent)
    : Card(parent), m_snapshot(snapshot)
{
    setObjectName(QStringLiteral("snapshotRow"));
    // The base version is called on purpose: this class's own setSelected would run applyLook,
    // which uses m_select, m_project and m_restore while they are still null.
    Card::setSelected(selected);
    setContentsMargins(16, 12, 16, 12);
    const QString dateText = DateTextFormatter::mediumDateShortTime(snapshot.timestamp);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_select = new QToolButton(this);
    m_select->setObjectName(QStringLiteral("selectSnapshotButton"));
    m_select->setAutoRaise(true);
    m_select->setIconSize(QSize(20, 20));
    m_select->setCursor(Qt::PointingHandCursor);
    // The button shows only an icon, so a screen reader needs this name. The date in it tells one
    // row's button from the next.
    m_select->setAccessibleName(format(localized(QStringLiteral("rollback_select_snapshot")), dateText));
    connect(m_select, &QToolButton::clicked, this, &SnapshotRowView::selectRequested);
    row->addWidget(m_select);
    row->addWidget(new TintedIcon(QStringLiteral("checkmark.circle.fill"), Tint::Green, 20, this));

    auto* details = new QVBoxLayout();
    details->setSpacing(4);

    // When: the date, and how long ago.
    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    auto* date = new QLabel(dateText, this);
    date->setFont(Fonts::font(Fonts::Style::Headline));
    first->addWidget(date);
    first->addStretch(1);
    // The age is worked out once, here. No pointer to the pill is kept, so the text stands until
    // the row is built again.
    auto* age = new Pill(snapshot.relativeTimeString(), Tint::Blue, this);
    age->setObjectName(QStringLiteral("snapshotAge"));
    age->setSecondaryText(true);
    age->setPadding(8, 2);
    first->addWidget(age);
    details->addLayout(first);

    // What: project, version, protection; size and description.
    auto* second = new QHBoxLayout();
    second->setSpacing(8);
    // Eliding in the middle keeps both the start and the end of a long project name readable. The
    // label is a member because applyLook recolours it.
    m_project = new ElidedLabel(snapshot.projectName, Qt::ElideMiddle, this);
    m_project->setObjectName(QStringLiteral("snapshotProject"));
    m_project->setFont(Fonts::font(Fonts::Style::Subheadline, QFont::Medium));
    second->addWidget(m_project);
    // A version that is absent and one that is present but empty are treated alike: neither gets a
    // pill.
    if (snapshot.version && !snapshot.version->isEmpty()) {
        auto* version = new VersionPill(*snapshot.version, this);
        version->setObjectName(QStringLiteral("snapshotVersion"));
        second->addWidget(version);
    }
    if (encrypted) {
        auto* badge = new EncryptedBadge(this);
        badge->setObjectName(QStringLiteral("snapshotEncrypted"));
        second->addWidget(badge);
    }
    // Without a description this stretch takes the spare width and pushes the size to the right
    // edge. With one, the description pill takes that width itself through its stretch factor of
    // 1.
    if (!snapshot.description)
        second->addStretch(1);
    auto* size = new QHBoxLayout();
    size->setSpacing(4);
    size->addWidget(new TintedIcon(QStringLiteral("doc"), QPalette::PlaceholderText, 12, this));
    // 0 bytes reads "Zero KB", 400 reads "1 KB" and 1,500,000 reads "1.5 MB".
    auto* sizeText = new QLabel(formatByteCountKBToGB(snapshot.fileSize), this);
    sizeText->setObjectName(QStringLiteral("snapshotSize"));
    sizeText->setFont(Fonts::font(Fonts::Style::Caption));
    sizeText->setForegroundRole(QPalette::PlaceholderText);
    size->addWidget(sizeText);
    second->addLayout(size);
    if (snapshot.description) {
        second->addSpacing(4);
        // Present but empty still shows its (empty) pill.
        auto* description = new Pill(*snapshot.description, Tint::Blue, this);
        description->setObjectName(QStringLiteral("snapshotDescription"));
        description->setShrinksFirst(Qt::AlignRight);
        second->addWidget(description, 1);
    }
    details->addLayout(second);
    row->addLayout(details, 1);

    m_restore = new QPushButton(localized(QStringLiteral("rollback_restore")), this);
    m_restore->setObjectName(QStringLiteral("restoreSnapshotButton"));
    m_restore->setFlat(true);
    m_restore->setCursor(Qt::PointingHandCursor);
    m_restore->setFont(Fonts::font(Fonts::Style::Caption, QFont::DemiBold));
    m_restore->setAccessibleName(format(localized(QStringLiteral("rollback_restore_snapshot")), dateText));
    connect(m_restore, &QPushButton::clicked, this, &SnapshotRowView::restoreRequested);
    row->addWidget(m_restore);

    // Must come last, since it uses all three member widgets without checking them.
    applyLook();
}

void SnapshotRowView::setSelected(bool selected)
{
    // An unchanged state returns early, which spares the icon and the two child palettes being
    // made again.
    if (selected == isSelected())
        return;
    Card::setSelected(selected);
    applyLook();
}

void SnapshotRowView::changeEvent(QEvent* event)
{
    Card::changeEvent(event);
    // Palette events can arrive while the constructor is still running. m_restore is the last of
    // the three members to be set, so once it is non-null applyLook can use them all.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && m_restore)
        applyLook();
}

void SnapshotRowView::applyLook()
{
    const bool dark = isDarkPalette(palette());
    const bool selected = isSelected();
    const QColor color = selected ? tintColor(Tint::Blue, dark) : palette().color(QPalette::PlaceholderText);
    // The colour is handed over when the icon is made, so a theme change needs a new icon and not
    // just a repaint.
    m_select->setIcon(Icons::icon(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), color));
    // Set on the children, so that this row's own palette changes stay rare.
    QPalette projectPalette = m_project->palette();
    projectPalette.setColor(QPalette::WindowText, tintColor(Tint::Blue, dark));
    m_project->setPalette(projectPalette);
    // Starting from the button's current palette changes the one role and leaves its other colours
    // as they are.
    QPalette restorePalette = m_restore->palette();
    restorePalette.setColor(QPalette::ButtonText, tintColor(Tint::Red, dark));
    m_restore->setPalette(restorePalette);
}

} // namespace wisp
