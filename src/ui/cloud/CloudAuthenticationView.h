#pragma once

#include "ui/cloud/CloudSignInModel.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace wisp {

class CloudBanner;
class CloudDriveCard;
class CloudSignInAttempt;
class CloudSyncManager;
class TintButton;

// The sign-in window: pick Google Drive, Dropbox or OneDrive, then Connect
// signs in to it through the browser; a successful sign-in makes it the
// configured drive. Shows the outcome and closes itself a second after a
// success. When no browser can be opened it shows the sign-in page's address
// to open by hand, with a Copy button, and the sign-in waits for it. Cancel,
// or closing the window, ends a sign-in under way.
class CloudAuthenticationView : public QWidget {
    Q_OBJECT
public:
    explicit CloudAuthenticationView(CloudSyncManager& manager, QWidget* parent = nullptr);
    ~CloudAuthenticationView() override;

    const CloudSignInModel& model() const { return m_model; }

private:
    QWidget* buildAddressPanel();
    void startSignIn();
    void finishSignIn(bool success, const std::optional<QString>& attemptError);
    void cancel();
    void render();

    CloudSyncManager& m_manager;
    CloudSignInModel m_model;
    CloudSignInAttempt* m_attempt;
    QList<CloudDriveCard*> m_cards;
    CloudBanner* m_banner;
    QWidget* m_addressPanel = nullptr;
    QPlainTextEdit* m_address = nullptr;
    QPushButton* m_cancel;
    TintButton* m_connect;
};

} // namespace wisp
