#pragma once

#include "cloud/CloudSyncConfiguration.h"

#include <QAbstractButton>

namespace wisp {

// A drive to pick in the sign-in window: its symbol over its name on a
// rounded card, outlined in the accent colour while it is the highlighted one.
class CloudDriveCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit CloudDriveCard(CloudProvider provider, QWidget* parent = nullptr);

    CloudProvider provider() const { return m_provider; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the card itself is drawn, its outline just inside the edge.
    QRect faceRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CloudProvider m_provider;
};

} // namespace wisp
