#include "ui/cloud/CloudAuthenticationView.h"

#include "app/ModalWindowController.h"
#include "cloud/CloudSyncManager.h"
#include "cloud/OAuthManager.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudBanner.h"
#include "ui/cloud/CloudDriveCard.h"
#include "ui/cloud/CloudSyncFormModel.h"
#include "ui/common/TintButton.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/TintedLabel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace wisp {

CloudAuthenticationView::CloudAuthenticationView(CloudSyncManager& manager, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_model(manager.configuration().provider)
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
        card->setChecked(p == m_model.highlighted());
        // Looking at a card only highlights it; Connect stores the choice.
        connect(card, &QAbstractButton::clicked, this, [this, p] {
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
    render();
}

CloudAuthenticationView::~CloudAuthenticationView()
{
    // The window was closed (its close box, or another window took its
    // place) while the browser sign-in waited: end it now rather than leave
    // the listener waiting for minutes.
    if (m_model.isSigningIn())
        OAuthManager::shared().cancelAuthentication();
}

void CloudAuthenticationView::startSignIn()
{
    if (!m_model.connectEnabled())
        return;
    if (const auto next = m_model.configurationForConnect(m_manager.configuration()))
        CloudSyncFormModel::commit(m_manager, *next);
    m_model.startSignIn();
    render();
    const quint64 attempt = ++m_attempt;
    // Without a provider (sync is off) the manager refuses at once and says
    // nothing: an error left from earlier work is not this attempt's.
    const bool attempted = m_manager.cloudProvider() != nullptr;
    QPointer<CloudAuthenticationView> self(this);
    m_manager.authenticate([self, attempt, attempted](bool ok) {
        if (!self || attempt != self->m_attempt || !self->m_model.isSigningIn())
            return;
        self->finishSignIn(ok, attempted ? self->m_manager.errorMessage() : std::nullopt);
    });
}

void CloudAuthenticationView::finishSignIn(bool success, const std::optional<QString>& attemptError)
{
    m_model.finishSignIn(success, attemptError);
    render();
    if (success) {
        // Close this window only: by the time the second has passed another
        // may have taken its place.
        const ModalWindowHandle handle = ModalWindowHandle::forWidget(this);
        QTimer::singleShot(CloudSignInModel::closeDelayMs, this, [handle] { handle.close(); });
    }
}

void CloudAuthenticationView::cancel()
{
    if (m_model.isSigningIn()) {
        m_model.abandonSignIn();
        OAuthManager::shared().cancelAuthentication();
    }
    ModalWindowHandle::forWidget(this).close();
}

void CloudAuthenticationView::render()
{
    for (CloudDriveCard* card : m_cards)
        card->setChecked(card->provider() == m_model.highlighted());
    m_connect->setEnabled(m_model.connectEnabled());
    m_connect->setBusy(m_model.isSigningIn());
    if (const auto banner = m_model.banner())
        m_banner->showMessage(banner->success ? QStringLiteral("checkmark.circle.fill")
                                              : QStringLiteral("exclamationmark.triangle.fill"),
                              banner->text, banner->success ? Tint::Green : Tint::Red);
    else
        m_banner->hide();
}

} // namespace wisp
