#pragma once

#include <QObject>
#include <QStringList>

class QFont;
class QHelpEvent;
class QWidget;

namespace wisp {

// Tooltips that fit the screen. Qt shows a tooltip's text on one line until
// it finds a space to break at, so a long name or path (a restore's reason
// naming a deep entry) makes a tooltip wider than the screen, placed at its
// left edge and cut off at its right. Installed on the application, these
// show every widget's tooltip, and an item view's per-row tooltip, broken
// into lines that fit a readable width (the screen's width where the lines
// would otherwise pass its height; where even that is too tall, the middle
// lines give way to "…"), placed inside the screen the pointer is on. The
// text is always shown as plain text, whatever it looks like. A widget's
// tooltip property is left as it is (assistive technology reads it whole).
class ScreenFitToolTips final : public QObject {
    Q_OBJECT
public:
    static void installForApplication();

    // The widest a tooltip's text is laid out when the screen has room for it.
    static constexpr int kReadableWidth = 600;

    // `text` broken into lines no wider than `width` pixels in `font`: at its
    // own line breaks, between words where it can, elsewhere between two
    // characters; at most `maxLines` lines (at least 3), its middle lines
    // replaced by one "…" line where there are more.
    static QStringList linesWithin(const QString& text, const QFont& font, int width, int maxLines);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    bool showFitted(QWidget* widget, QHelpEvent* help);
};

} // namespace wisp
