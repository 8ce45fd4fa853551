#pragma once

#include <QLabel>

namespace wisp {

// A label for text of any length in the width it is given: the text wraps
// into at most `maxLines` lines and the last one ends in "…" when the text
// goes on (the full text is then the tool tip). It asks for no width of its
// own, so a long text never widens the layout.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = QString(), int maxLines = 1, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }
    bool isElided() const { return m_elided; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines shown at `width`; `elided` tells whether text was cut.
    QStringList lines(int width, bool* elided) const;
    void relayout();

    QString m_fullText;
    int m_maxLines = 1;
    bool m_elided = false;
    // Layouts ask the same width many times over.
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
};

} // namespace wisp
