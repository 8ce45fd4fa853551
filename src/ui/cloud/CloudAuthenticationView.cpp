/*
 * Shows the window in which the user picks a cloud drive and signs in to it. Clicks and the
 * sign-in attempt's callbacks change m_model first and then call render(), which copies the
 * model's state to the cards, the Connect button, the banner and the address panel. A sign-in runs
 * from startSignIn() through m_attempt to finishSignIn(), with a detour that shows the address
 * when it has to be opened by hand. Success closes the window after a delay, while cancel() closes
 * it at once. The constructor has to create all these widgets before its first render().
 */
#include "ui/cloud/CloudAuthenticationView.h"

#include "app/ModalWindowController.h"
#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudBanner.h"
#include "ui/cloud/CloudDriveCard.h"
#include "ui/cloud/CloudSignInAttempt.h"
#include "ui/common/TintButton.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/TintedLabel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

namespace wisp {

namespace {

// The sign-in page's address, wrapped anywhere and as tall as its lines at
// the width it is given, so a whole address shows without scrolling (one
// past kMostLines, which no drive's address comes near, scrolls inside).
class AddressBox : public QPlainTextEdit {
public:
    static constexpr int kMostLines = 10;

    explicit AddressBox(QWidget* parent) : QPlainTextEdit(parent)
    {
        setWordWrapMode(QTextOption::WrapAnywhere);
        // Fixed keeps the layout from stretching or squeezing the box vertically; the
        // height-for-width flag makes it ask heightForWidth() once the width is known.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // The lines broken as the box breaks them, at the width left beside a
    // scroll bar: enough whether or not one is shown at that moment.
    int heightForWidth(int width) const override
    {
        const qreal margin = document()->documentMargin();
        QTextLayout layout(toPlainText(), font());
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WrapAnywhere);
        layout.setTextOption(wrap);
        // The frame and the document margin each count on both sides, the scroll bar once. A width
        // of 400 with a frame of 1, a bar of 14 and a margin of 4 leaves 400 - 2 - 14 - 8 = 376
        // for text.
        const qreal lineWidth = width - 2 * frameWidth() - verticalScrollBar()->sizeHint().width() - 2 * margin;
        qreal height = 0;
        int count = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && count < kMostLines; line = layout.createLine()) {
            line.setLeadingIncluded(true);
            // A box narrower than its own borders would give a negative width, so a line gets at
            // least 1.
            line.setLineWidth(std::max<qreal>(1, lineWidth));
            height += line.height();
            ++count;
        }
        layout.endLayout();
        // Rounded up so that a fractional line height does not cut the last line. Three lines of
        // 16.5 with a margin of 4 and a frame of 1 give 57.5, hence 58 + 1 + 2 = 61.
        return qCeil(height + 2 * margin) + 1 + 2 * frameWidth();
    }
    QSize sizeHint() const override
    {
        // The base hint knows nothing of the wrapped text, so only its width is kept and the
        // height is worked out for that width.
        const QSize hint = QPlainTextEdit::sizeHint();
        return QSize(hint.width(), heightForWidth(hint.width()));
    }
    // Only the width may go below the hint; a lower height would hide lines of the address.
    QSize minimumSizeHint() const override { return QSize(QPlainTextEdit::minimumSizeHint().width(), sizeHint().height()); }
};

} // namespace

// The model starts with the configured drive, so its card is the one checked at first. The attempt
// is a child of this view and is deleted with it.
CloudAuthenticationView::CloudAuthenticationView(CloudSyncManager& manager, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_model(manager.configuration().provider),
      m_attempt(new CloudSignInAttempt(manager, this))
{
    setObjectName(QStringLiteral("cloudAuthenticationView"));
    setMinimumSize(520, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(24);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new TintedIcon(QStringLiteral("lock.shield"), Tint::Blue, 32, this), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new QLabel(localized(QStringLiteral("cloud_auth_connect_title")), this);
    title->setFont(Fonts::font(Fonts::Style::Title2, QFont::DemiBold));
    titles->addWidget(title);
    titles->addWidget(new TintedLabel(localized(QStringLiteral("cloud_auth_connect_subtitle")), std::nullopt,
                                      Fonts::Style::Subheadline, this));
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto* description = new TintedLabel(localized(QStringLiteral("cloud_auth_connect_description")), std::nullopt,
                                        Fonts::Style::Callout, this);
    description->setWordWrap(true);
    column->addWidget(description);

    auto* chooser = new QVBoxLayout;
    chooser->setSpacing(12);
    auto* choose = new QLabel(localized(QStringLiteral("cloud_auth_choose_provider")), this);
    choose->setFont(Fonts::font(Fonts::Style::Headline));
    chooser->addWidget(choose);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    for (CloudProvider p : CloudSignInModel::providers()) {
        auto* card = new CloudDriveCard(p, this);
        card->setObjectName(QStringLiteral("driveCard_") + rawValue(p));
        // Checked before toggled is connected: the slot calls render(), which needs the banner,
        // the address panel and the buttons, and none of them exists yet.
        card->setChecked(p == m_model.highlighted());
        // Looking at a card only highlights it; Connect stores the choice. A
        // click turns the card on, and so does a screen reader's toggle (which
        // is no click).
        connect(card, &QAbstractButton::toggled, this, [this, p](bool on) {
            // A card going off says nothing about which drive is wanted; the card going on does.
            if (!on)
                return;
            m_model.highlight(p);
            render();
        });
        m_cards.append(card);
        cards->addWidget(card);
    }
    chooser->addLayout(cards);
    column->addLayout(chooser);

    m_banner = new CloudBanner(0.15, 12, this);
    m_banner->setObjectName(QStringLiteral("signInBanner"));
    m_banner->hide();
    column->addWidget(m_banner);
    column->addWidget(buildAddressPanel());
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(localized(QStringLiteral("button_cancel")), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAccessibleName(m_cancel->text());
    m_connect = new TintButton(localized(QStringLiteral("cloud_auth_connect")), Tint::Blue, TintButton::Look::Filled, this);
    m_connect->setObjectName(QStringLiteral("connectButton"));
    m_connect->setAccessibleName(m_connect->text());
    m_connect->setTextStyle(Fonts::pixelSize(Fonts::Style::Body), QFont::DemiBold);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_connect);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &CloudAuthenticationView::cancel);
    connect(m_connect, &QPushButton::clicked, this, &CloudAuthenticationView::startSignIn);
    m_connect->setFocus(); // Return connects; Tab reaches the cards
    // Brings the widgets to the model's initial state, now that each one render() touches exists.
    render();
}

// The sign-in page's address when no browser could show it: selectable,
// whole (it wraps anywhere), and one press from the clipboard.
QWidget* CloudAuthenticationView::buildAddressPanel()
{
    // Fills m_addressPanel and m_address, both of which render() uses without a null check, so the
    // constructor calls this before it renders.
    m_addressPanel = new QWidget(this);
    m_addressPanel->setObjectName(QStringLiteral("addressPanel"));
    auto* column = new QVBoxLayout(m_addressPanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* explanation = new QLabel(localized(QStringLiteral("cloud_auth_open_address_by_hand")), m_addressPanel);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_address = new AddressBox(m_addressPanel);
    m_address->setObjectName(QStringLiteral("signInAddress"));
    m_address->setReadOnly(true);
    m_address->setAccessibleName(localized(QStringLiteral("cloud_auth_open_address_by_hand")));
    row->addWidget(m_address, 1);
    auto* copy = new QPushButton(localized(QStringLiteral("button_copy_address")), m_addressPanel);
    copy->setObjectName(QStringLiteral("copyAddressButton"));
    copy->setAccessibleName(copy->text());
    row->addWidget(copy, 0, Qt::AlignTop);
    column->addLayout(row);
    connect(copy, &QPushButton::clicked, this, [this] {
        // The address is read from the model at the press, so the copy is the current one. Without
        // an address the clipboard keeps what it holds.
        if (const auto address = m_model.addressToOpen())
            QGuiApplication::clipboard()->setText(address->toString(QUrl::FullyEncoded));
    });
    m_addressPanel->hide();
    return m_addressPanel;
}

CloudAuthenticationView::~CloudAuthenticationView() = default; // the attempt goes with the view

void CloudAuthenticationView::startSignIn()
{
    // Checked here as well as on the button, so a call from elsewhere obeys the same condition.
    if (!m_model.connectEnabled())
        return;
    // The model enters the sign-in state before the attempt starts; a callback arriving while
    // start() still runs would otherwise have its result overwritten by this call.
    m_model.startSignIn();
    render();
    // Showing the address does not end the sign-in here: openByHand only updates the model and the
    // view, and the outcome is left to done.
    m_attempt->start(m_model.highlighted(),
                     {.openByHand =
                          [this](const QUrl& address) {
                              m_model.browserUnavailable(address);
                              render();
                          },
                      .done = [this](const AuthResult& result) { finishSignIn(result.success, result.errorMessage); }});
}

void CloudAuthenticationView::finishSignIn(bool success, const std::optional<QString>& attemptError)
{
    m_model.finishSignIn(success, attemptError);
    render();
    // After a failure the window stays open, showing what the model now holds.
    if (success) {
        // Close this window only: by the time the second has passed another
        // may have taken its place.
        const ModalWindowHandle handle = ModalWindowHandle::forWidget(this);
        // With this view as the context, the timer's call is dropped if the view is destroyed
        // during the delay. The lambda uses only its own copy of the handle.
        QTimer::singleShot(CloudSignInModel::closeDelayMs, this, [handle] { handle.close(); });
    }
}

void CloudAuthenticationView::cancel()
{
    // The attempt is stopped before the model drops the sign-in and the window closes. Nothing is
    // rendered, as the view is on its way out.
    m_attempt->cancel();
    m_model.abandonSignIn();
    ModalWindowHandle::forWidget(this).close();
}

void CloudAuthenticationView::render()
{
    for (CloudDriveCard* card : m_cards) {
        // Without the blocker setChecked() would emit toggled, whose slot highlights a card and
        // calls render() again from inside this loop. It covers one card and ends with each pass.
        const QSignalBlocker shown(card);
        card->setChecked(card->provider() == m_model.highlighted());
    }
    m_connect->setEnabled(m_model.connectEnabled());
    m_connect->setBusy(m_model.isSigningIn());
    if (const auto banner = m_model.banner())
        m_banner->showMessage(banner->success ? QStringLiteral("checkmark.circle.fill")
                                              : QStringLiteral("exclamationmark.triangle.fill"),
                              banner->text, banner->success ? Tint::Green : Tint::Red);
    else
        m_banner->hide();
    const auto address = m_model.addressToOpen();
    m_addressPanel->setVisible(address.has_value());
    // The same encoding as the copy button uses, so the text shown and the text copied agree.
    const QString text = address ? address->toString(QUrl::FullyEncoded) : QString();
    // Setting the text again would drop the user's selection and scroll position, and render()
    // also runs when the address has not changed, for instance when another card is highlighted.
    if (m_address->toPlainText() != text) {
        m_address->setPlainText(text);
        m_address->updateGeometry(); // as many lines as the address takes
    }
}

} // namespace wisp
