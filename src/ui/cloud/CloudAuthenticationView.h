#pragma once

#include "ui/cloud/CloudSignInModel.h"

#include <QWidget>

class QPushButton;

namespace wisp {

class CloudBanner;
class CloudDriveCard;
class CloudSyncManager;
class TintButton;

// The sign-in window: pick Google Drive, Dropbox or OneDrive, then Connect
// makes it the configured drive and signs in through the browser. Shows the
// outcome and closes itself a second after a success. Cancel, or closing the
// window, ends a sign-in under way.
class CloudAuthenticationView : public QWidget {
    Q_OBJECT
public:
    explicit CloudAuthenticationView(CloudSyncManager& manager, QWidget* parent = nullptr);
    ~CloudAuthenticationView() override;

    const CloudSignInModel& model() const { return m_model; }

private:
    void startSignIn();
    void finishSignIn(bool success, const std::optional<QString>& attemptError);
    void cancel();
    void render();

    CloudSyncManager& m_manager;
    CloudSignInModel m_model;
    quint64 m_attempt = 0;
    QList<CloudDriveCard*> m_cards;
    CloudBanner* m_banner;
    QPushButton* m_cancel;
    TintButton* m_connect;
};

} // namespace wisp
