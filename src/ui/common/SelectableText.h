#pragma once

#include <QString>
#include <QStringList>
#include <QTextEdit>

#include <optional>

class QMimeData;

namespace wisp {

// A read-only plain text that may hold a name of any length: it wraps at
// word boundaries and, where a word is wider than the line, anywhere; it is
// selected and copied as it is; it never scrolls, being as tall as its lines
// at the width it is given. It can keep the room of longer texts it will
// hold later (setRoomFor), so that a window makes room for them before they
// come; a text that would need more than that room has its name (or,
// without one, itself) shortened in the middle with "…" to fit, and then
// shows whole in its tooltip and its accessible description, and is copied
// whole from a selection across the "…". Screen readers read the whole text
// as its name.
class SelectableText : public QTextEdit {
    Q_OBJECT
public:
    // A part of the text, by its first character and length.
    struct Part {
        qsizetype start = 0;
        qsizetype length = 0;
    };

    explicit SelectableText(QWidget* parent = nullptr);

    // `shortenable`: the part of `text` that is shortened when the room
    // kept is too small for the whole (a name in a sentence); none: the
    // text itself.
    void setText(const QString& text, std::optional<Part> shortenable = std::nullopt);
    // The whole text.
    QString text() const { return m_text; }
    // As it is shown now, perhaps shortened.
    QString shownText() const { return toPlainText(); }
    bool isShortened() const { return m_cut.has_value(); }
    // The widget is at least as tall as the tallest of `texts` would be, and
    // no taller: a longer text is shortened to fit.
    void setRoomFor(const QStringList& texts);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // What is cut out of the whole text where "…" shows.
    struct Cut {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    struct Shown {
        QString text;
        std::optional<Cut> cut;
        int height = 0;
    };

    // The height of `text` laid out as this widget lays it out at `width`.
    int textHeight(const QString& text, int width) const;
    // The tallest of the room's texts at `width`; 0 without a room.
    int roomHeight(int width) const;
    // The text as it shows at `width` (frame included).
    const Shown& shownAt(int width) const;
    void showAtCurrentWidth();
    void measureAgain();

    QString m_text;
    std::optional<Part> m_shortenable;
    std::optional<Cut> m_cut;
    QStringList m_room;
    // Layouts ask the same width many times over.
    mutable int m_measuredWidth = -1;
    mutable Shown m_measured;
};

} // namespace wisp
