#pragma once

#include <QLabel>
#include <QString>

namespace wisp {

// A label for text of any length in the width it is given: the text wraps
// into at most `maxLines` lines and the last one is shortened with "…" (at
// the end, or where `mode` says: the middle for paths) when the text goes on.
// It asks for the whole text's width but makes do with a few characters, so
// a long name never widens its window; the whole text is its tooltip, the
// name screen readers read and, when shortened, its description.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = QString(), Qt::TextElideMode mode = Qt::ElideRight,
                         int maxLines = 1, QWidget* parent = nullptr);
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
        : ElidedLabel(text, mode, 1, parent)
    {
    }

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }
    // Whether the text is shown cut short at the current width.
    bool isElided() const { return m_elided; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines shown at `width`; `elided` tells whether text was cut.
    QStringList lines(int width, bool* elided) const;
    void relayout();

    QString m_fullText;
    Qt::TextElideMode m_mode = Qt::ElideRight;
    int m_maxLines = 1;
    bool m_elided = false;
    // The shown lines wait for the label to show.
    bool m_stale = false;
    // Layouts ask the same width many times over.
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
};

} // namespace wisp
