/*
 * Builds one row of the shortcuts page from a copy of its model, entirely in the constructor. The
 * left block holds the project's symbol, texts and at most one notice; the right block holds the
 * combination or a placeholder, then the set button and the switch. There is no update path, so a
 * changed project or registration needs a new row. The button and the switch only emit signals,
 * and acting on them is left to the receiver.
 */
#include "ui/settings/ProjectShortcutRow.h"

#include "store/LanguageManager.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Fonts.h"
#include "ui/common/HotKeyText.h"
#include "ui/common/Pill.h"
#include "ui/common/SecondaryLabel.h"
#include "ui/common/TintButton.h"
#include "ui/common/TintedIcon.h"
#include "util/SafeFormatter.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace wisp {

namespace {

// A warning line under the project's texts: a symbol and a wrapped caption.
QWidget* noticeLine(const QString& objectName, const QString& text, Tint tint, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(objectName);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(4);
    // Aligned to the top, so the symbol stays beside the first line when the caption wraps.
    row->addWidget(new TintedIcon(QStringLiteral("exclamationmark.triangle.fill"), tint, 11, line), 0, Qt::AlignTop);
    auto* label = new QLabel(text, line);
    // The text's name is derived from the line's: "refusedNotice" gives "refusedNoticeText".
    label->setObjectName(objectName + QStringLiteral("Text"));
    label->setFont(Fonts::font(Fonts::Style::Caption));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    // The shade depends on whether the label's palette is dark, and is picked once, when the line
    // is built.
    palette.setColor(QPalette::WindowText, tintColor(tint, isDarkPalette(palette)));
    label->setPalette(palette);
    row->addWidget(label, 1);
    return line;
}

} // namespace

ProjectShortcutRow::ProjectShortcutRow(const ShortcutRowModel& model, QWidget* parent) : Card(parent), m_model(model)
{
    setObjectName(QStringLiteral("projectShortcutRow"));
    setRadius(8);
    setContentsMargins(16, 12, 16, 12);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    // The project: symbol and texts; takes the room the hot-key block leaves.
    auto* project = new QWidget(this);
    // Keeps room for the symbol and the texts, which could otherwise be squeezed by a wide hot-key
    // block.
    project->setMinimumWidth(200);
    auto* projectRow = new QHBoxLayout(project);
    projectRow->setContentsMargins(0, 0, 0, 0);
    projectRow->setSpacing(12);
    // The choice is between two whole icons because the colours differ in kind: a fixed tint when
    // active, a palette role when not.
    auto* icon = m_model.isActive()
        ? new TintedIcon(m_model.folderSymbol(), Tint::Blue, 20, project)
        : new TintedIcon(m_model.folderSymbol(), QPalette::PlaceholderText, 20, project);
    icon->setObjectName(QStringLiteral("folderIcon"));
    projectRow->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = new ElidedLabel(m_model.name(), Qt::ElideMiddle, project);
    name->setObjectName(QStringLiteral("projectName"));
    name->setFont(Fonts::system(14, QFont::Medium));
    texts->addWidget(name);
    // Cut in the middle, so that a long path keeps both its beginning and its last folder in view.
    auto* path = new ElidedLabel(m_model.path(), Qt::ElideMiddle, project);
    path->setObjectName(QStringLiteral("projectPath"));
    path->setFont(Fonts::font(Fonts::Style::Caption));
    path->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(path);
    if (m_model.version()) {
        auto* version = secondaryLabel(*m_model.version(), Fonts::Style::Caption2, project);
        version->setObjectName(QStringLiteral("projectVersion"));
        texts->addWidget(version);
    }
    // An unreadable configuration takes precedence, so the two notices do not appear together. The
    // badge below tests only isRefused() and does not depend on which notice was chosen.
    if (m_model.isUnreadable())
        texts->addWidget(noticeLine(QStringLiteral("unreadableNotice"),
                                    localized(QStringLiteral("keyboard_shortcuts_config_unreadable")), Tint::Orange,
                                    project));
    else if (m_model.isRefused())
        texts->addWidget(
            noticeLine(QStringLiteral("refusedNotice"), localized(QStringLiteral("hot_key_refused")), Tint::Red, project));
    projectRow->addLayout(texts, 1);
    row->addWidget(project, 1);

    // The hot key: combination, set button, switch.
    auto* hotKey = new QHBoxLayout;
    hotKey->setSpacing(12);
    if (m_model.hotKeyText()) {
        auto* badge = new Pill(*m_model.hotKeyText(), m_model.isRefused() ? Tint::Red : Tint::Blue, this);
        badge->setObjectName(QStringLiteral("hotKeyBadge"));
        badge->setTextStyle(Fonts::Style::Headline);
        badge->setPadding(8, 4);
        // Passes the spelled-out combination, or the displayed text when the model has no spelled
        // form.
        HotKeyText::describe(badge, m_model.hotKeySpelled().value_or(*m_model.hotKeyText()));
        if (m_model.isRefused()) {
            // Follows the describe() call and keeps the tooltip as it stands by then, adding the
            // refusal on a new line. The accessible description is replaced as a whole.
            badge->setToolTip(badge->toolTip() + QLatin1Char('\n') + localized(QStringLiteral("hot_key_refused")));
            badge->setAccessibleDescription(localized(QStringLiteral("hot_key_refused")));
        }
        hotKey->addWidget(badge);
    } else {
        auto* none = secondaryLabel(localized(QStringLiteral("no_shortcut")), Fonts::Style::Caption, this);
        none->setObjectName(QStringLiteral("noShortcut"));
        // The same 8 and 4 as the badge's padding, so the text has equal room around it in either
        // case.
        none->setContentsMargins(8, 4, 8, 4);
        hotKey->addWidget(none);
    }
    auto* set = new TintButton(localized(QStringLiteral("set_hot_key")), Tint::Blue, TintButton::Look::Soft, this);
    set->setObjectName(QStringLiteral("setHotKeyButton"));
    set->setSymbol(QStringLiteral("keyboard"));
    set->setTextStyle(12, QFont::Medium);
    set->setPadding(10, 6);
    set->setRadius(6);
    set->setToolTip(localized(QStringLiteral("set_hot_key")));
    set->setAccessibleName(localized(QStringLiteral("set_hot_key")));
    set->setEnabled(m_model.setButtonEnabled());
    connect(set, &QPushButton::clicked, this, &ProjectShortcutRow::setHotKeyRequested);
    hotKey->addWidget(set);
    auto* toggle = new QCheckBox(this);
    toggle->setObjectName(QStringLiteral("hotKeySwitch"));
    // Includes the project's name, since the switches of several rows would otherwise sound alike
    // to a screen reader.
    toggle->setAccessibleName(format(localized(QStringLiteral("hot_key_switch")), m_model.name()));
    // Set before the signal is connected: checking a new box emits toggled, which would be
    // reported as a choice the user never made.
    toggle->setChecked(m_model.switchOn());
    toggle->setEnabled(m_model.switchEnabled());
    // The row does not write the choice into its model: after a click the box shows the new state
    // while model() still returns the one the row was built from.
    connect(toggle, &QCheckBox::toggled, this, &ProjectShortcutRow::hotKeySwitched);
    hotKey->addWidget(toggle);
    row->addLayout(hotKey);
}

} // namespace wisp
