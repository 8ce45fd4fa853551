#include "ui/timeline/RestoreConfirmationView.h"

#include "app/ModalWindowController.h"
#include "restore/RollbackManager.h"
#include "store/LanguageManager.h"
#include "ui/common/AlertRegion.h"
#include "ui/common/Card.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Fonts.h"
#include "ui/common/SecondaryLabel.h"
#include "ui/common/SelectableText.h"
#include "ui/common/TintButton.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/Tints.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace wisp {

namespace {

QLabel* wrappedSecondaryLabel(Fonts::Style style, QWidget* parent)
{
    QLabel* label = secondaryLabel(QString(), style, parent);
    label->setWordWrap(true);
    return label;
}

// The layout keeps `widget`'s room while it is hidden.
void keepRoomWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

} // namespace

RestoreConfirmationView::RestoreConfirmationView(RollbackManager& manager, const ProjectSnapshot& snapshot,
                                                 bool encrypted, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_model(snapshot, encrypted)
{
    setObjectName(QStringLiteral("restoreConfirmationView"));
    // The window is as tall as the largest state needs; on a screen too short
    // for that the content scrolls, up and down only, above the buttons,
    // which stay in view.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a stop of its own for Tab: the controls in it are, and it scrolls
    // to the one with the keyboard.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    frame->addWidget(m_scroll);
    auto* content = new QWidget(m_scroll);
    m_scroll->setWidget(content);
    // Laid out anew (another language, its font): the window takes the room.
    content->installEventFilter(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 8);
    column->setSpacing(12);

    // Header
    auto* icon = new TintedIcon(QStringLiteral("exclamationmark.triangle.fill"), Tint::Orange, 48, content);
    m_title = new QLabel(content);
    m_title->setFont(Fonts::font(Fonts::Style::Title2, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    auto* header = new QVBoxLayout();
    header->setSpacing(8);
    header->addWidget(icon, 0, Qt::AlignHCenter);
    header->addWidget(m_title);
    column->addLayout(header);

    // What is restored
    m_subtitle = new QLabel(content);
    m_subtitle->setFont(Fonts::font(Fonts::Style::Headline));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    auto* details = new Card(content);
    details->setObjectName(QStringLiteral("restoreDetails"));
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setSpacing(4);
    // The project line keeps one line: a long name is cut in its middle
    // (the whole line is its tooltip and accessible description).
    auto* projectLine = new ElidedLabel(QString(), Qt::ElideMiddle, details);
    projectLine->setObjectName(QStringLiteral("restoreProjectLine"));
    projectLine->setFont(Fonts::font(Fonts::Style::Body));
    projectLine->setForegroundRole(QPalette::PlaceholderText);
    detailColumn->addWidget(projectLine);
    m_detailLines.append(projectLine);
    for (qsizetype i = 1; i < m_model.detailLines().size(); ++i) {
        QLabel* line = wrappedSecondaryLabel(Fonts::Style::Body, details);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        detailColumn->addWidget(line);
        m_detailLines.append(line);
    }
    auto* what = new QVBoxLayout();
    what->setSpacing(12);
    what->addWidget(m_subtitle);
    what->addWidget(details);
    column->addLayout(what);

    // Options
    auto* options = new QVBoxLayout();
    options->setSpacing(12);
    m_createBackup = new QCheckBox(content);
    m_createBackup->setObjectName(QStringLiteral("createBackupSwitch"));
    m_createBackup->setFont(Fonts::font(Fonts::Style::Body));
    m_createBackup->setChecked(m_model.createBackup());
    connect(m_createBackup, &QCheckBox::toggled, this, [this](bool on) { m_model.setCreateBackup(on); });
    m_backupHelp = wrappedSecondaryLabel(Fonts::Style::Caption, content);
    options->addWidget(m_createBackup);
    options->addWidget(m_backupHelp);

    m_passwordBlock = new QWidget(content);
    auto* passwordColumn = new QVBoxLayout(m_passwordBlock);
    passwordColumn->setContentsMargins(0, 8, 0, 0);
    passwordColumn->setSpacing(8);
    m_passwordLabel = new QLabel(m_passwordBlock);
    m_passwordLabel->setFont(Fonts::font(Fonts::Style::Subheadline));
    m_password = new QLineEdit(m_passwordBlock);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    // Return in the field starts nothing: the restore is the button's alone.
    connect(m_password, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.setPassword(text);
        render();
    });
    passwordColumn->addWidget(m_passwordLabel);
    passwordColumn->addWidget(m_password);
    options->addWidget(m_passwordBlock);
    column->addLayout(options);

    m_warning = new QLabel(content);
    m_warning->setFont(Fonts::font(Fonts::Style::Caption));
    m_warning->setAlignment(Qt::AlignCenter);
    m_warning->setWordWrap(true);
    column->addWidget(m_warning);

    // Progress and outcome. The block keeps its room before it shows, and
    // the outcome takes the place of the progress line, so the window has
    // room for the end of the restore from the start.
    m_statusBlock = new Card(content);
    m_statusBlock->setObjectName(QStringLiteral("restoreStatusBlock"));
    keepRoomWhenHidden(m_statusBlock);
    auto* statusColumn = new QVBoxLayout(m_statusBlock);
    statusColumn->setSpacing(12);
    m_progress = new QProgressBar(m_statusBlock);
    m_progress->setObjectName(QStringLiteral("restoreProgress"));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(8);
    m_statusLines = new QStackedWidget(m_statusBlock);
    m_progressStatus = wrappedSecondaryLabel(Fonts::Style::Caption, m_statusLines);
    m_progressStatus->setObjectName(QStringLiteral("restoreStatusLine"));
    m_progressStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_outcome = new QWidget(m_statusLines);
    auto* outcomeColumn = new QVBoxLayout(m_outcome);
    outcomeColumn->setContentsMargins(0, 0, 0, 0);
    outcomeColumn->setSpacing(12);
    auto* outcome = new QHBoxLayout();
    outcome->setSpacing(8);
    m_outcomeIcon = new TintedIcon(QStringLiteral("checkmark.circle.fill"), Tint::Green, 22, m_outcome);
    m_outcomeText = new QLabel(m_outcome);
    m_outcomeText->setObjectName(QStringLiteral("restoreOutcome"));
    m_outcomeText->setFont(Fonts::font(Fonts::Style::Headline));
    outcome->addStretch(1);
    outcome->addWidget(m_outcomeIcon);
    outcome->addWidget(m_outcomeText);
    outcome->addStretch(1);
    // Below the outcome a success has its message, a failure the reason
    // the restore gave, in one place whose room counts from the start: that
    // of the longest reason a restore gives.
    m_outcomeNote = new QStackedWidget(m_outcome);
    keepRoomWhenHidden(m_outcomeNote);
    m_successMessage = wrappedSecondaryLabel(Fonts::Style::Caption, m_outcomeNote);
    m_successMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The reason is an alert: a screen reader tells it as it shows.
    m_failureAlert = new AlertRegion(m_outcomeNote);
    m_failureAlert->setObjectName(QStringLiteral("restoreFailureAlert"));
    auto* alertColumn = new QVBoxLayout(m_failureAlert);
    alertColumn->setContentsMargins(0, 0, 0, 0);
    m_failureText = new SelectableText(m_failureAlert);
    m_failureText->setObjectName(QStringLiteral("restoreFailureText"));
    m_failureText->setFont(Fonts::font(Fonts::Style::Caption));
    alertColumn->addWidget(m_failureText);
    m_outcomeNote->addWidget(m_successMessage);
    m_outcomeNote->addWidget(m_failureAlert);
    outcomeColumn->addLayout(outcome);
    outcomeColumn->addWidget(m_outcomeNote);
    outcomeColumn->addStretch(1);
    m_statusLines->addWidget(m_progressStatus);
    m_statusLines->addWidget(m_outcome);
    statusColumn->addWidget(m_progress);
    statusColumn->addWidget(m_statusLines);
    column->addWidget(m_statusBlock);

    // Buttons
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setFlat(true);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &RestoreConfirmationView::closeWindow);
    m_main = new TintButton(QString(), Tint::Orange, TintButton::Look::Filled, this);
    m_main->setObjectName(QStringLiteral("restoreButton"));
    m_main->setAutoDefault(false);
    m_main->setTextStyle(Fonts::pixelSize(Fonts::Style::Body));
    m_main->setPadding(20, 8);
    m_main->setRadius(6);
    connect(m_main, &QPushButton::clicked, this, &RestoreConfirmationView::primaryAction);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_main);
    buttons->addStretch(1);
    column->addStretch(1);
    m_buttonBar = new QWidget(this);
    m_buttonBar->setObjectName(QStringLiteral("restoreButtons"));
    m_buttonBar->setLayout(buttons);
    buttons->setContentsMargins(24, 8, 24, 16);
    frame->addWidget(m_buttonBar);

    connect(&m_manager, &RollbackManager::restoreProgressChanged, this, &RestoreConfirmationView::render);
    connect(&m_manager, &RollbackManager::restoreStatusChanged, this, &RestoreConfirmationView::render);
    // The tab is rebuilt after a change of language; this window is not.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this,
            &RestoreConfirmationView::retranslate);
    retranslate();
}

ModalWindowHandle RestoreConfirmationView::present(RollbackManager& manager, const ProjectSnapshot& snapshot,
                                                   bool encrypted)
{
    ModalWindowOptions options;
    options.title = localized(QStringLiteral("rollback_confirm_title"));
    options.width = windowWidth;
    options.height = windowHeight;
    return ModalWindowController::shared().present(new RestoreConfirmationView(manager, snapshot, encrypted),
                                                   std::move(options));
}

int RestoreConfirmationView::heightForEveryState(int width) const
{
    // Every state has the same parts' room (see the constructor).
    return m_scroll->widget()->heightForWidth(width) + m_buttonBar->sizeHint().height();
}

QSize RestoreConfirmationView::sizeHint() const
{
    return QSize(windowWidth, std::max(windowHeight, heightForEveryState(windowWidth)));
}

void RestoreConfirmationView::retranslate()
{
    m_title->setText(localized(QStringLiteral("rollback_confirm_title")));
    if (window() != this)
        window()->setWindowTitle(m_title->text());
    m_subtitle->setText(localized(QStringLiteral("rollback_confirm_subtitle")));
    const QStringList lines = m_model.detailLines();
    for (qsizetype i = 0; i < m_detailLines.size(); ++i) {
        if (auto* elided = qobject_cast<ElidedLabel*>(m_detailLines[i]))
            elided->setFullText(lines.value(i));
        else
            m_detailLines[i]->setText(lines.value(i));
    }
    m_createBackup->setText(localized(QStringLiteral("rollback_confirm_create_backup")));
    m_createBackup->setAccessibleName(m_createBackup->text());
    m_backupHelp->setText(localized(QStringLiteral("rollback_confirm_backup_help")));
    m_passwordLabel->setText(localized(QStringLiteral("rollback_password_required")));
    m_password->setPlaceholderText(localized(QStringLiteral("rollback_password_input")));
    m_password->setAccessibleName(m_password->placeholderText());
    m_warning->setText(localized(QStringLiteral("rollback_confirm_warning")));
    m_progress->setAccessibleName(localized(QStringLiteral("rollback_progress")));
    m_successMessage->setText(localized(QStringLiteral("rollback_success_message")));
    m_failureText->setRoomFor(m_model.failureTextsToMakeRoomFor());
    m_cancel->setText(localized(QStringLiteral("rollback_confirm_cancel")));
    m_cancel->setAccessibleName(m_cancel->text());
    render();
}

void RestoreConfirmationView::render()
{
    using State = RestoreConfirmationModel::State;
    const State state = m_model.state();
    const bool restoring = state == State::Restoring;
    const bool done = state == State::Succeeded || state == State::Failed;

    QPalette warningPalette = m_warning->palette();
    warningPalette.setColor(QPalette::WindowText, tintColor(Tint::Red));
    m_warning->setPalette(warningPalette);
    m_createBackup->setEnabled(!restoring);
    m_password->setEnabled(!restoring);
    m_passwordBlock->setVisible(m_model.isEncrypted());

    m_statusBlock->setVisible(m_model.showsStatusBlock());
    m_progress->setValue(int(m_model.progress(m_manager.restoreProgress()) * 1000.0f + 0.5f));
    m_statusLines->setCurrentWidget(done ? m_outcome : m_progressStatus);
    m_outcomeNote->setVisible(state == State::Succeeded || m_model.showsFailureText());
    m_outcomeNote->setCurrentWidget(state == State::Succeeded ? static_cast<QWidget*>(m_successMessage)
                                                              : m_failureAlert);
    std::optional<SelectableText::Part> name;
    if (const auto place = m_model.failureTextName())
        name = SelectableText::Part{place->start, place->length};
    m_failureText->setText(m_model.failureText(), name);
    m_failureAlert->setAccessibleName(m_model.failureText());
    if (restoring) {
        m_progressStatus->setText(m_model.statusText(m_manager.restoreStatus()));
    } else if (!done) {
        // Hidden until the restore starts, with the line it starts with, so
        // that its room counts.
        m_progressStatus->setText(localized(QStringLiteral("rollback_status_starting")));
    } else {
        const Tint tint = state == State::Succeeded ? Tint::Green : Tint::Red;
        m_outcomeIcon->setSymbol(state == State::Succeeded ? QStringLiteral("checkmark.circle.fill")
                                                           : QStringLiteral("xmark.circle.fill"));
        m_outcomeIcon->setTint(tint);
        m_outcomeText->setText(m_model.statusText(std::nullopt));
        QPalette palette = m_outcomeText->palette();
        palette.setColor(QPalette::WindowText, tintColor(tint));
        m_outcomeText->setPalette(palette);
    }

    m_cancel->setVisible(m_model.showsCancel());
    m_main->setText(m_model.mainButtonTitle());
    m_main->setAccessibleName(m_main->text());
    m_main->setEnabled(m_model.mainButtonEnabled());
    m_main->setTint(m_model.mainButtonTint());

    // A new state shows its progress or outcome, also in a window too small
    // for everything.
    if (state != m_shownState) {
        m_shownState = state;
        revealStatus();
    }
}

void RestoreConfirmationView::revealStatus()
{
    QTimer::singleShot(0, this, [this] {
        if (m_statusBlock->isVisible())
            m_scroll->ensureWidgetVisible(m_statusBlock, 0, 24);
    });
}

void RestoreConfirmationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_model.state() != RestoreConfirmationModel::State::Ready)
        revealStatus();
    // The keyboard starts on a control that starts nothing by surprise: the
    // password the restore waits for, else Cancel; never the restore.
    if (!m_focusPlaced && m_model.state() == RestoreConfirmationModel::State::Ready) {
        m_focusPlaced = true;
        (m_model.isEncrypted() ? static_cast<QWidget*>(m_password) : m_cancel)->setFocus(Qt::OtherFocusReason);
    }
}

bool RestoreConfirmationView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest && !m_fitPending) {
        m_fitPending = true;
        QTimer::singleShot(0, this, [this] {
            m_fitPending = false;
            ModalWindowHandle::forWidget(this).fitToContent();
            // A bar that came with the new texts before the window grew
            // would keep itself (beside it the content is narrower and
            // needs more room): asked again without it.
            if (m_scroll->verticalScrollBar()->isVisible()) {
                m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            }
        });
    }
    return QWidget::eventFilter(watched, event);
}

void RestoreConfirmationView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && m_main)
        render(); // light or dark: the tinted texts follow
}

void RestoreConfirmationView::primaryAction()
{
    if (m_model.mainButtonCloses())
        closeWindow();
    else
        performRestore();
}

void RestoreConfirmationView::performRestore()
{
    m_model.restoreStarted();
    render();
    QPointer<RestoreConfirmationView> self(this);
    const bool started = m_manager.restoreSnapshot(
        m_model.snapshot(), m_model.createBackup(), /*skipSafetyCheck=*/true, m_model.passwordToPass(),
        [self](bool success) {
            // The manager's error is this restore's until another starts.
            if (self)
                self->handleRestoreResult(success, self->m_manager.restoreError());
        });
    // Another restore is running: this one never starts, and fails now.
    if (!started)
        handleRestoreResult(false);
}

void RestoreConfirmationView::handleRestoreResult(bool success, const std::optional<QString>& failureText)
{
    m_model.restoreFinished(success, failureText);
    render();
    // After a failure the keyboard goes to its reason (Tab leads on to
    // Retry), or to Retry when there is none; the alert around the reason
    // tells a screen reader as it shows.
    if (!success)
        (m_model.showsFailureText() ? static_cast<QWidget*>(m_failureText) : m_main)->setFocus(Qt::OtherFocusReason);
    // Qt makes a timer of seconds a coarse one, which may fire half a second
    // early: the window promises three seconds. Only the window that showed
    // the success closes: once the user closed it, the timer has nothing to
    // close, whatever window shows by then.
    if (success) {
        const ModalWindowHandle own = ModalWindowHandle::forWidget(this);
        QTimer::singleShot(closeDelayMs, Qt::PreciseTimer, this, [own] {
            if (own.isOpen())
                own.close();
        });
    }
}

void RestoreConfirmationView::closeWindow()
{
    const ModalWindowHandle handle = ModalWindowHandle::forWidget(this);
    if (handle.isOpen())
        handle.close();
}

} // namespace wisp
