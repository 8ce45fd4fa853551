/*
 * Builds a project's card from top to bottom: icon row, text block, button row. The texts come
 * from one ProjectTexts value read in the constructor, and optional ones get a widget only when
 * they are present. Afterwards the card only reacts to its buttons: the back-up button handles its
 * own clicks, and Edit opens the editor with the card's own copies of the project pointer and
 * environment.
 */
#include "ui/projects/ProjectCardView.h"

#include "store/LanguageManager.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Fonts.h"
#include "ui/common/HotKeyText.h"
#include "ui/common/Pill.h"
#include "ui/common/ProjectTexts.h"
#include "ui/common/TintButton.h"
#include "ui/common/TintedIcon.h"
#include "ui/projects/ProjectBackUpButton.h"
#include "ui/projects/ProjectEditorWindows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace wisp {

ProjectCardView::ProjectCardView(const ProjectPtr& project, const ViewEnvironment& env, QWidget* parent)
    : Card(parent), m_project(project), m_env(env)
{
    setObjectName(QStringLiteral("projectCard"));
    const ProjectTexts texts = ProjectTexts::of(*project);
    setAccessibleName(texts.name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0); // the card's own 12
    column->setSpacing(12);

    const int symbolSize = Fonts::pixelSize(Fonts::Style::Title3);
    auto* top = new QHBoxLayout();
    top->addWidget(new TintedIcon(QStringLiteral("folder.fill"), Tint::Blue, symbolSize, this));
    top->addStretch(1);
    // Symbol, tint and accessible name all follow isActive, so the state is not told by colour
    // alone.
    auto* status = new TintedIcon(project->isActive ? QStringLiteral("checkmark.circle.fill")
                                                    : QStringLiteral("pause.circle.fill"),
                                  project->isActive ? Tint::Green : Tint::Orange, symbolSize, this);
    status->setObjectName(QStringLiteral("statusSymbol"));
    status->setAccessibleName(localized(project->isActive ? QStringLiteral("projects_active_status")
                                                          : QStringLiteral("projects_inactive_status")));
    top->addWidget(status);
    column->addLayout(top);

    // The trailing underscore keeps this layout apart from `texts`, the strings it shows.
    auto* texts_ = new QVBoxLayout();
    texts_->setSpacing(4);
    auto* title = new QHBoxLayout();
    title->setSpacing(6);
    auto* name = new ElidedLabel(texts.name, Qt::ElideMiddle, this);
    name->setObjectName(QStringLiteral("projectName"));
    name->setFont(Fonts::system(14, QFont::DemiBold));
    // Name and version have stretch 0 and the spacer after them takes the spare width, which keeps
    // the version right beside the name.
    title->addWidget(name, 0);
    if (texts.version) {
        auto* version = new QLabel(*texts.version, this);
        version->setObjectName(QStringLiteral("projectVersion"));
        version->setFont(Fonts::system(10));
        version->setForegroundRole(QPalette::PlaceholderText);
        title->addWidget(version, 0);
    }
    title->addStretch(1);
    texts_->addLayout(title);
    auto* path = new ElidedLabel(texts.path, Qt::ElideMiddle, this);
    path->setObjectName(QStringLiteral("projectPath"));
    path->setFont(Fonts::system(11));
    path->setForegroundRole(QPalette::PlaceholderText);
    texts_->addWidget(path);
    // The badge shows the short form of the hot key, and its description uses the spelled-out
    // form. Without a spelled form the badge text serves for both.
    if (texts.hotKey) {
        auto* hotKey = new Pill(*texts.hotKey, Tint::Purple, this);
        hotKey->setObjectName(QStringLiteral("hotKeyBadge"));
        hotKey->setTextStyle(Fonts::Style::Caption2);
        HotKeyText::describe(hotKey, texts.hotKeySpelled.value_or(*texts.hotKey));
        // Left alignment keeps the pill at its own width; without it the layout would stretch it
        // across the card.
        texts_->addWidget(hotKey, 0, Qt::AlignLeft);
    }
    column->addLayout(texts_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    // The caller value marks this backup as started from a card, and 11 is the text size in
    // pixels, the same as on the edit button beside it.
    m_backUp = new ProjectBackUpButton(project, env, BackUpNow::Caller::Card, 11, this);
    buttons->addWidget(m_backUp);
    auto* edit = new TintButton(localized(QStringLiteral("project_edit")), Tint::Blue, TintButton::Look::Soft, this);
    edit->setObjectName(QStringLiteral("editButton"));
    edit->setTextStyle(11, QFont::Medium);
    edit->setAccessibleName(edit->text() + QStringLiteral(": ") + texts.name);
    // The click comes long after the constructor has returned, so the lambda uses the members and
    // not the constructor's reference parameters.
    connect(edit, &QPushButton::clicked, this,
            [this] { presentEditProject(m_project, m_env, editorWidth, editorHeight); });
    buttons->addWidget(edit);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

} // namespace wisp
