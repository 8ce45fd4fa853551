#pragma once

#include <QLabel>

namespace wisp {

// A label for paths and file names that may not fit: it keeps its whole text
// (and shows it as a tool tip) but draws it shortened in the middle, so the
// start and the end (the file name) stay visible. With two lines it first
// breaks the text, then shortens the second line.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr, int maxLines = 1);

    void setFullText(const QString& text);
    // The lines as drawn at `width`.
    QStringList displayedLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_maxLines;
};

} // namespace wisp
