#pragma once

#include <QString>
#include <QStringList>
#include <QTextEdit>

namespace wisp {

// A read-only plain text that may hold a name of any length: it wraps at
// word boundaries and, where a word is wider than the line, anywhere; it is
// selected and copied as it is; it never scrolls, being as tall as its lines
// at the width it is given. It can keep the room of longer texts it will
// hold later (setRoomFor), so that a window makes room for them before they
// come. Screen readers read the text as its name.
class SelectableText : public QTextEdit {
    Q_OBJECT
public:
    explicit SelectableText(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // The widget is at least as tall as the tallest of `texts` would be.
    void setRoomFor(const QStringList& texts);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The height of `text` laid out as this widget lays it out at `width`.
    int textHeight(const QString& text, int width) const;
    void measureAgain();

    QString m_text;
    QStringList m_room;
    // Layouts ask the same width many times over.
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
};

} // namespace wisp
