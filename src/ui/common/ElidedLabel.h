#pragma once

#include <QLabel>

namespace wisp {

// A one-line label that shortens its text with "…" when it gets less room
// than the text needs (a long folder path in a row); the whole text is then
// its tooltip. Its width comes from the layout (an Ignored policy): the size
// hint is that of the text shown.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, Qt::TextElideMode mode = Qt::ElideMiddle, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    bool isElided() const { return text() != m_full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_full;
    Qt::TextElideMode m_mode;
};

} // namespace wisp
