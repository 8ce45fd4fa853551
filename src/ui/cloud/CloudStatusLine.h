#pragma once

#include "cloud/CloudSyncConfiguration.h"
#include "ui/common/Fonts.h"

#include "ui/common/Tints.h"

#include <QLabel>
#include <QWidget>

namespace wisp {

// The sync state as a coloured dot and its word.
class CloudStatusLine : public QWidget {
    Q_OBJECT
public:
    // `tintText`: the word in the status colour too (else the text colour).
    CloudStatusLine(int dotSize, Fonts::Style style, bool tintText, QWidget* parent = nullptr);

    void setStatus(CloudSyncStatus status);
    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    class Dot;
    Dot* m_dot;
    void applyTextColor();

    QLabel* m_text;
    bool m_tintText;
    Tint m_tint = Tint::Gray;
};

} // namespace wisp
