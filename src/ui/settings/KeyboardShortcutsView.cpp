#include "ui/settings/KeyboardShortcutsView.h"

#include "app/ModalWindowController.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "triggers/HotKeyManager.h"
#include "ui/common/EmptyState.h"
#include "ui/common/Fonts.h"
#include "ui/common/LazyRows.h"
#include "ui/settings/HotKeyRecorderView.h"
#include "ui/settings/ProjectShortcutRow.h"
#include "ui/settings/ShortcutRowModel.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace wisp {

namespace {

HotKeyManager::RegistrationState registrationOf(HotKeyManager* hotKeys, const Project& project)
{
    return hotKeys ? hotKeys->registrationState(project) : HotKeyManager::RegistrationState::NotRegistered;
}

// What the row would make of `project` now (the list may have moved on since
// the row was drawn).
ShortcutRowModel currentModel(const ViewEnvironment& env, const Project& project)
{
    return ShortcutRowModel(project, registrationOf(env.hotKeyManager, project));
}

} // namespace

KeyboardShortcutsView::KeyboardShortcutsView(const ViewEnvironment& env, QWidget* parent) : Card(parent), m_env(env)
{
    setObjectName(QStringLiteral("keyboardShortcutsView"));
    setRadius(12);
    setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    auto* title = new QLabel(localized(QStringLiteral("settings_keyboard_shortcuts")), this);
    title->setObjectName(QStringLiteral("keyboardShortcutsTitle"));
    title->setFont(Fonts::font(Fonts::Style::Headline, QFont::DemiBold));
    title->setAccessibleName(title->text());
    heading->addWidget(title);
    auto* description = new QLabel(localized(QStringLiteral("keyboard_shortcuts_desc")), this);
    description->setObjectName(QStringLiteral("keyboardShortcutsDescription"));
    description->setFont(Fonts::font(Fonts::Style::Subheadline));
    description->setForegroundRole(QPalette::PlaceholderText);
    description->setWordWrap(true);
    heading->addWidget(description);
    column->addLayout(heading);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    m_list = new QVBoxLayout;
    m_list->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_list);

    // One redraw for a burst of changes (a reload re-registers every project).
    m_renderLater = new QTimer(this);
    m_renderLater->setSingleShot(true);
    m_renderLater->setInterval(0);
    connect(m_renderLater, &QTimer::timeout, this, &KeyboardShortcutsView::render);
    if (m_env.dataManager)
        connect(m_env.dataManager, &DataManager::projectsChanged, this, &KeyboardShortcutsView::scheduleRender);
    if (m_env.hotKeyManager)
        connect(m_env.hotKeyManager, &HotKeyManager::registrationStateChanged, this,
                &KeyboardShortcutsView::scheduleRender);
    render();
}

QList<ProjectShortcutRow*> KeyboardShortcutsView::rows() const
{
    return m_content ? m_content->findChildren<ProjectShortcutRow*>() : QList<ProjectShortcutRow*>{};
}

void KeyboardShortcutsView::scheduleRender() { m_renderLater->start(); }

void KeyboardShortcutsView::render()
{
    if (m_content) {
        // Out of the page at once; deleted later, as a row's signal may
        // still be on the stack.
        m_list->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    const QList<ProjectPtr> projects = m_env.dataManager ? m_env.dataManager->projects() : QList<ProjectPtr>{};
    if (projects.isEmpty()) {
        m_content = new EmptyState(QStringLiteral("folder.badge.plus"),
                                   localized(QStringLiteral("keyboard_shortcuts_empty_title")),
                                   localized(QStringLiteral("keyboard_shortcuts_empty_subtitle")), this);
        m_list->addWidget(m_content);
        return;
    }
    m_projects.clear();
    for (const ProjectPtr& project : projects) {
        if (project)
            m_projects.append(project);
    }
    // Only the rows in view are made: the page may list hundreds of projects.
    auto* rows = new LazyRows(this);
    rows->setObjectName(QStringLiteral("shortcutRows"));
    rows->setSpacing(12);
    rows->setFactory([this](int index, QWidget* parent) -> QWidget* {
        const ProjectPtr project = m_projects.at(index);
        auto* row = new ProjectShortcutRow(currentModel(m_env, *project), parent);
        connect(row, &ProjectShortcutRow::setHotKeyRequested, this, [this, project] { openRecorder(project); });
        connect(row, &ProjectShortcutRow::hotKeySwitched, this, [this, project](bool on) { switchHotKey(project, on); });
        return row;
    });
    m_content = rows;
    m_list->addWidget(m_content);
    rows->reset(int(m_projects.size()));
}

void KeyboardShortcutsView::switchHotKey(const ProjectPtr& project, bool on)
{
    if (!m_env.dataManager)
        return;
    if (const auto configuration = currentModel(m_env, *project).setHotKeyEnabled(on))
        ShortcutRowModel::store(*m_env.dataManager, project, *configuration);
    else
        scheduleRender(); // nothing written: the switch goes back to what is stored
}

void KeyboardShortcutsView::openRecorder(const ProjectPtr& project)
{
    // The recorder may outlive this page (the popover rebuilds its tabs): the
    // confirmation goes to the managers, not to the page.
    const ViewEnvironment env = m_env;
    auto* recorder = new HotKeyRecorderView(env, project, [env, project](quint16 keyCode, quint32 modifiers) {
        if (!env.dataManager)
            return;
        if (const auto configuration = currentModel(env, *project).applyRecordedHotKey(keyCode, modifiers))
            ShortcutRowModel::store(*env.dataManager, project, *configuration);
    });
    // The window opens at the recorder's own width (wider only where a
    // language's controls need it; a long project name is cut, never
    // widens it), tall enough for the texts wrapped to it, so nothing of it
    // has to be scrolled into view.
    const int width = std::max(recorder->minimumWidth(), recorder->minimumSizeHint().width());
    const int height = std::max(recorder->sizeHint().height(),
                                recorder->hasHeightForWidth() ? recorder->heightForWidth(width) : 0);
    const QSize size(width, height);
    ModalWindowController::shared().present(recorder, {.title = localized(QStringLiteral("set_hot_key")),
                                                       .closable = true,
                                                       .raiseAboveAnchor = false,
                                                       .onClose = [] {},
                                                       .width = size.width(),
                                                       .height = size.height()});
}

} // namespace wisp
