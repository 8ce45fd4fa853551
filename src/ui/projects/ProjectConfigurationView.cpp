/*
 * Shows the project editor: four cards in a scroll area, a button row below and an overlay for the
 * moment after a save. The cards edit the shared m_model and emit changed(), which refreshes the
 * file-name preview and the buttons. A language switch rebuilds the cards from the model, so edits
 * survive it. save() writes first, then locks the editor through m_isSaving and closes the window
 * after closeDelayMs; a refused save returns before the lock and shows an alert.
 */
#include "ui/projects/ProjectConfigurationView.h"

#include "app/ModalWindowController.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "ui/common/AlertBox.h"
#include "ui/common/Fonts.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/Tints.h"
#include "ui/projects/ProjectFileFiltersSection.h"
#include "ui/projects/ProjectFileNamingSection.h"
#include "ui/projects/ProjectSavingOverlay.h"
#include "ui/projects/ProjectSecuritySection.h"
#include "ui/projects/ProjectSetupSection.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace wisp {

namespace {

// Shown above the cards when the stored settings had to be pieced together.
QWidget* salvageNotice(QWidget* parent)
{
    auto* notice = new QFrame(parent);
    notice->setObjectName(QStringLiteral("salvageNotice"));
    QColor fill = tintColor(Tint::Orange);
    fill.setAlphaF(0.12);
    QPalette palette = notice->palette();
    palette.setColor(QPalette::Window, fill);
    notice->setPalette(palette);
    // A plain frame does not paint its palette's window colour by itself, so without this the
    // orange tint would not show.
    notice->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto* icon = new TintedIcon(QStringLiteral("exclamationmark.triangle.fill"), Tint::Orange, 16, notice);
    auto* text = new QLabel(localized(QStringLiteral("project_config_salvaged_notice")), notice);
    text->setWordWrap(true);
    text->setFont(Fonts::font(Fonts::Style::Callout));
    text->setAccessibleName(text->text());
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return notice;
}

} // namespace

ProjectConfigurationView::ProjectConfigurationView(Mode mode, ProjectPtr project, const ViewEnvironment& env,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_model(mode, std::move(project))
    , m_data(required(env.dataManager))
    , m_chooser(required(env.folderChooser))
{
    setObjectName(QStringLiteral("projectConfigurationView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("editorScrollArea"));
    // The content follows the width of the viewport, which matters because the horizontal scroll
    // bar is off and wider content could not be reached.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus); // Tab goes through the cards' controls
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(m_scroll, 1);

    m_buttons = new QDialogButtonBox(this);
    m_buttons->setObjectName(QStringLiteral("editorButtons"));
    m_buttons->setContentsMargins(20, 10, 20, 12);
    // The desktop order on Linux: Delete, Cancel, and Save last.
    m_buttons->setStyleSheet(QStringLiteral("QDialogButtonBox { button-layout: 3; }"));
    m_cancelButton = m_buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_saveButton = m_buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    // In add mode m_deleteButton stays null, so later uses check it first.
    if (mode == Mode::edit) {
        m_deleteButton = m_buttons->addButton(QString(), QDialogButtonBox::DestructiveRole);
        m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
        connect(m_deleteButton, &QPushButton::clicked, this, &ProjectConfigurationView::deleteProject);
    }
    // In a dialog, Enter can press an auto-default button. Turning this off keeps Enter in a text
    // field from setting off Cancel, Save or Delete.
    for (QAbstractButton* button : m_buttons->buttons())
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &ProjectConfigurationView::cancel);
    connect(m_saveButton, &QPushButton::clicked, this, &ProjectConfigurationView::save);
    column->addWidget(m_buttons, 0);

    // Must exist before the first resize, since resizeEvent() uses it without a check.
    m_overlay = new ProjectSavingOverlay(this);
    build();
    // With `this` as context the connection ends with the view. The title is set only when the
    // view sits inside another window that is open as a modal one.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        build();
        if (ModalWindowHandle::forWidget(this).isOpen() && window() != this)
            window()->setWindowTitle(localized(m_model.mode() == Mode::edit ? QStringLiteral("modal_edit_project")
                                                                            : QStringLiteral("modal_add_new_project")));
    });
}

void ProjectConfigurationView::build()
{
    // Read before the old content goes, so a language switch leaves the user at the same place; on
    // the first build it is 0.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("editorContent"));
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(20, 20, 20, 20);
    cards->setSpacing(24);
    if (m_model.configurationSalvaged())
        cards->addWidget(salvageNotice(content));
    // The order matters: save() refreshes index 0, the setup card, and modelChanged() index 2, the
    // naming card. The list is replaced before the old cards are deleted below, so it does not
    // keep pointers to them.
    m_sections = {new ProjectSetupSection(m_model, m_chooser, content), new ProjectSecuritySection(m_model, content),
                  new ProjectFileNamingSection(m_model, content), new ProjectFileFiltersSection(m_model, content)};
    for (ProjectEditorSection* section : m_sections) {
        cards->addWidget(section);
        connect(section, &ProjectEditorSection::changed, this, &ProjectConfigurationView::modelChanged);
    }
    cards->addStretch(1);
    // takeWidget() hands ownership back, so deleting the content here removes the old cards and
    // their connections. On the first build it returns null, and deleting null does nothing.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(content);
    m_scroll->verticalScrollBar()->setValue(scrolled);

    m_cancelButton->setText(localized(QStringLiteral("button_cancel")));
    m_saveButton->setText(localized(m_model.saveButtonKey()));
    if (m_deleteButton)
        m_deleteButton->setText(localized(QStringLiteral("delete_project")));
    // Runs after the texts are set, so that the accessible names change language with them.
    for (QAbstractButton* button : m_buttons->buttons())
        button->setAccessibleName(button->text());
    updateButtons();
}

void ProjectConfigurationView::modelChanged()
{
    // The preview follows every card (a chosen folder names the project).
    if (auto* naming = qobject_cast<ProjectFileNamingSection*>(m_sections.value(2)))
        naming->refresh();
    updateButtons();
}

// Called after each model change, rebuild and change of m_isSaving. Save needs both an idle editor
// and a model that can be saved; Cancel and Delete need only the first.
void ProjectConfigurationView::updateButtons()
{
    m_cancelButton->setEnabled(!m_isSaving);
    m_saveButton->setEnabled(!m_isSaving && m_model.canSave());
    if (m_deleteButton)
        m_deleteButton->setEnabled(!m_isSaving);
}

void ProjectConfigurationView::save()
{
    // Keeps a second call from writing again during the closing delay, even when it does not come
    // from the disabled button.
    if (m_isSaving)
        return;
    // The write is finished when this returns; the overlay and the delay that follow only show the
    // success.
    const auto result = m_model.save(m_data);
    switch (result) {
    case ProjectConfigurationModel::SaveResult::saved:
        break;
    case ProjectConfigurationModel::SaveResult::notAllowed:
        showAlert(QStringLiteral("alert_password_mismatch_title"), QStringLiteral("alert_password_mismatch_message"));
        return;
    case ProjectConfigurationModel::SaveResult::needsFolder:
        showAlert(QStringLiteral("alert_choose_folder_title"), ProjectConfigurationModel::saveFailureMessageKey(result));
        return;
    // Covers duplicate, folderUnavailable and storeFailed, which share a title and differ in the
    // message.
    default:
        showAlert(QStringLiteral("alert_save_failed_title"), ProjectConfigurationModel::saveFailureMessageKey(result));
        return;
    }
    m_isSaving = true;
    m_sections.value(0)->refresh(); // an empty name was filled in
    // The overlay is in no layout, so it is sized by hand, then raised above the cards and
    // buttons.
    m_overlay->setGeometry(rect());
    m_overlay->show();
    m_overlay->raise();
    updateButtons();
    const ModalWindowHandle handle = ModalWindowHandle::forWidget(this);
    // With `this` as context the timer does nothing if the view is destroyed first, and isOpen()
    // covers a window that was closed in the meantime. The flag is cleared before close(), so
    // isBusy() is already false by then.
    QTimer::singleShot(closeDelayMs, this, [this, handle] {
        m_isSaving = false;
        m_overlay->hide();
        updateButtons();
        if (handle.isOpen())
            handle.close();
    });
}

void ProjectConfigurationView::deleteProject()
{
    if (m_isSaving)
        return;
    // Works on the stored project, so unsaved edits in the cards play no part.
    m_model.deleteProject(m_data);
    ModalWindowHandle::forWidget(this).close();
}

void ProjectConfigurationView::cancel()
{
    if (!m_isSaving)
        ModalWindowHandle::forWidget(this).close();
}

void ProjectConfigurationView::showAlert(const QString& titleKey, const QString& messageKey)
{
    auto* box = new AlertBox(QMessageBox::Warning, localized(titleKey), localized(titleKey), this);
    box->setInformativeText(localized(messageKey));
    box->setObjectName(QStringLiteral("editorAlert"));
    // open() returns at once and nothing here keeps the box, so it has to delete itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setDefaultButton(box->addNamedButton(localized(QStringLiteral("alert_ok")), QMessageBox::AcceptRole));
    box->open();
}

void ProjectConfigurationView::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Escape counts. It is accepted during a save too, so it goes no further up to the
    // parent, while cancel() ignores it. Other keys take the default route.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProjectConfigurationView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the overlay covering the whole editor if the window is resized while it is shown.
    m_overlay->setGeometry(rect());
}

} // namespace wisp
