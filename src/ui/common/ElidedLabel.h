#pragma once

#include <QLabel>

namespace wisp {

// A one-line label that gives up width when the layout needs it: the text is
// cut with "…" to the width it gets, the whole text its tooltip while cut.
// Screen readers read the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }
    bool isElided() const { return text() != m_fullText; }

    // Asks for the whole text's width, settles for a few characters.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    QString m_fullText;
};

} // namespace wisp
