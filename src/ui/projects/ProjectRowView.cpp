/*
 * Lays out one project as a card: symbols on the left, texts and badges in the stretching middle,
 * buttons on the right. The texts and badges come from one ProjectRowContent computed in the
 * constructor and are not read again, so a changed project needs a new row to show it. The back-up
 * button gets the project and environment directly, while the edit button only calls the function
 * it was given. After construction the row itself updates just the pencil icon, when the palette
 * changes.
 */
#include "ui/projects/ProjectRowView.h"

#include "store/LanguageManager.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/EncryptedBadge.h"
#include "ui/common/Fonts.h"
#include "ui/common/HotKeyText.h"
#include "ui/common/Pill.h"
#include "ui/common/TintedIcon.h"
#include "ui/projects/ProjectBackUpButton.h"
#include "ui/projects/ProjectsModel.h"
#include "util/Clock.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace wisp {

ProjectRowView::ProjectRowView(const ProjectPtr& project, const ViewEnvironment& env, std::function<void()> onEdit,
                               QWidget* parent)
    : Card(parent), m_project(project)
{
    setObjectName(QStringLiteral("projectRow"));
    // One snapshot at one moment feeds the whole row, so the status, badges and last-backup text
    // agree with each other.
    const ProjectRowContent content = ProjectRowContent::of(project, Clock::now());
    setAccessibleName(content.texts.name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4); // with the card's own 12: 16
    row->setSpacing(16);

    auto* icons = new QVBoxLayout();
    icons->setSpacing(4);
    icons->addWidget(new TintedIcon(QStringLiteral("folder.fill"), Tint::Blue, 24, this), 0, Qt::AlignHCenter);
    if (content.active) {
        auto* mark = new TintedIcon(QStringLiteral("checkmark.circle.fill"), Tint::Green, 12, this);
        mark->setObjectName(QStringLiteral("activeMark"));
        icons->addWidget(mark, 0, Qt::AlignHCenter);
    }
    // Takes the spare height, so the symbols stay at the top when the text column is taller.
    icons->addStretch(1);
    row->addLayout(icons);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    auto* title = new QHBoxLayout();
    title->setSpacing(8);
    auto* name = new ElidedLabel(content.texts.name, Qt::ElideMiddle, this);
    name->setObjectName(QStringLiteral("projectName"));
    name->setFont(Fonts::font(Fonts::Style::Headline, QFont::DemiBold));
    title->addWidget(name, 0);
    // The version is optional: without one no label is made, and the name is followed directly by
    // the stretch.
    if (content.texts.version) {
        auto* version = new QLabel(*content.texts.version, this);
        version->setObjectName(QStringLiteral("projectVersion"));
        version->setFont(Fonts::font(Fonts::Style::Caption));
        version->setForegroundRole(QPalette::PlaceholderText);
        title->addWidget(version, 0);
    }
    // Takes the spare width after the name and version, so the version stays next to the name
    // instead of moving to the right edge.
    title->addStretch(1);
    texts->addLayout(title);
    auto* path = new ElidedLabel(content.texts.path, Qt::ElideMiddle, this);
    path->setObjectName(QStringLiteral("projectPath"));
    path->setFont(Fonts::font(Fonts::Style::Caption));
    path->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(path);

    auto* badges = new QHBoxLayout();
    badges->setSpacing(12);
    auto* status = new Pill(content.statusText, content.statusTint, this);
    status->setObjectName(QStringLiteral("statusBadge"));
    status->setSymbol(content.statusSymbol);
    status->setTextStyle(Fonts::Style::Caption2);
    badges->addWidget(status);
    if (content.texts.encrypted) {
        auto* encrypted = new EncryptedBadge(this);
        encrypted->setObjectName(QStringLiteral("encryptedBadge"));
        badges->addWidget(encrypted);
    }
    if (content.texts.hotKey) {
        auto* hotKey = new Pill(*content.texts.hotKey, Tint::Purple, this);
        hotKey->setObjectName(QStringLiteral("hotKeyBadge"));
        hotKey->setTextStyle(Fonts::Style::Caption2);
        // The spelled form of the hot key is optional too; without it the description falls back
        // to the text shown on the badge.
        HotKeyText::describe(hotKey, content.texts.hotKeySpelled.value_or(*content.texts.hotKey));
        badges->addWidget(hotKey);
    }
    badges->addStretch(1);
    texts->addLayout(badges);
    auto* lastBackup = new ElidedLabel(content.lastBackup, Qt::ElideRight, this);
    lastBackup->setObjectName(QStringLiteral("lastBackup"));
    lastBackup->setFont(Fonts::font(Fonts::Style::Caption));
    lastBackup->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(lastBackup);
    row->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    m_backUp = new ProjectBackUpButton(project, env, BackUpNow::Caller::Row, 12, this);
    buttons->addWidget(m_backUp);
    // The member must be set before paintEditIcon() runs, since that function uses it without a
    // check.
    auto* edit = m_edit = new QToolButton(this);
    edit->setObjectName(QStringLiteral("editButton"));
    paintEditIcon();
    edit->setIconSize(QSize(12, 12));
    edit->setFixedSize(24, 24);
    edit->setAccessibleName(localized(QStringLiteral("project_edit")) + QStringLiteral(": ") + content.texts.name);
    edit->setToolTip(localized(QStringLiteral("project_edit")));
    // The function is moved into the handler and lives as long as the connection. An empty one
    // makes the click do nothing; calling it unchecked would throw std::bad_function_call.
    connect(edit, &QToolButton::clicked, this, [onEdit = std::move(onEdit)] {
        if (onEdit)
            onEdit();
    });
    buttons->addWidget(edit);
    // Stretch 0 here against 1 for the texts: extra width goes to the texts and the buttons keep
    // their size.
    row->addLayout(buttons, 0);
    row->setAlignment(buttons, Qt::AlignVCenter);
}

void ProjectRowView::changeEvent(QEvent* event)
{
    Card::changeEvent(event);
    // A palette change can arrive before the button exists; m_edit is still null then and there is
    // nothing to repaint.
    if (event->type() == QEvent::PaletteChange && m_edit)
        paintEditIcon();
}

void ProjectRowView::paintEditIcon()
{
    // The icon is made with a fixed colour taken from the palette now, so it has to be made again
    // for a new palette.
    m_edit->setIcon(Icons::icon(QStringLiteral("pencil"), palette().color(QPalette::WindowText)));
}

} // namespace wisp
