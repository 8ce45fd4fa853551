#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QImage;
class QStyle;
class QWidget;

namespace wisp::test {

// The folder screenshots go to: $WISP_SCREENSHOT_DIR, else a folder under the
// test's root. Created when missing.
QString screenshotDir();

// What a reader would notice in `root` and its visible children, each a test
// failure naming `where`: a text that is a raw text key ("project_backup"); a
// label, button, check box or combo box too narrow (or a wrapped label too
// short, or a read-only text box too short) for its text; a shortened text without its whole text as tooltip and
// for screen readers; a character no installed font can draw; a combo box no
// label names as its buddy; a control (label, button, field, menu, pill) that
// lies outside its window, the widgets around it or the visible rectangle of
// the viewport of a scroll area that shows it, except below the fold of a
// scroll area (inside its content) or beside one made to scroll sideways.
// Pills may elide (their tooltip holds the whole text) and are checked for
// raw keys only.
void expectNoRawKeysOrClipping(QWidget* root, const QString& where);

// What `area` of a picture shows: the ground is its most common colour
// (colours a few steps apart, as in a gradient, count as one), the ink the
// colour met at least three times (a stroke's core, not a stray pixel) that
// stands out from it most.
struct MeasuredContrast {
    QColor ink;
    QColor ground;
    double ratio = 1.0;
    // For an outline: where it is weakest ("sides", "diagonals").
    QString place;
};
MeasuredContrast measureContrast(const QImage& picture, const QRect& area);

// The outline of a control whose outer edge runs along `box` in `picture`,
// as a screen shows it, against the ground right around it: the middle half
// of each side, and for a ring also its four diagonals (45 degrees through
// its centre), for a rounded box (a check box) its four corners, met along
// their diagonals; the weakest of them.
enum class OutlineShape { Box, RoundedBox, Ring };
MeasuredContrast measureOutline(const QImage& picture, const QRect& box, OutlineShape shape);

// Text and controls a reader can hardly make out in `root` as it is drawn
// now, measured from the pixels of a grab (what a scroll area holds below its
// fold from a drawing of its whole content): the ink of every visible label,
// button, check box, radio button, group box title, menu and pill with text
// that shows whole against the ground behind it, 4.5:1 at least (3:1 for
// large text, 24 px or 18.7 px bold, and for a disabled control), on a grab
// three times over; the outline or ring that tells what an enabled control
// is or what state it is in, against the ground right around it, 3:1 at
// least, as a screen shows it (once over, antialiasing and all; see
// measureOutline): fields, spin boxes, menus, Qt's own buttons that draw a
// frame, check boxes and radio buttons (ticked or not; a check box's corners
// and a radio's ring at its diagonals too), search fields, segmented buttons and their chosen
// segment, drive cards and chosen cards (the one with the focus wears the
// focus ring instead and is left out). One line per fault, naming the widget,
// the two colours and the ratio.
QStringList contrastProblems(QWidget* root);
// The outline problems contrastProblems finds in `controls` (taken over)
// drawn with `style` on the light window, without the focus ring.
QStringList outlineProblems(QStyle* style, const QList<QWidget*>& controls);

// Each of contrastProblems a test failure naming `where`.
void expectReadableContrast(QWidget* root, const QString& where);

// The stops of Tab in `root` (shown, enabled controls of its window that
// take the keyboard by Tab) that assistive technology finds no name for, one
// line each naming the widget: a screen reader would say nothing there.
QStringList unnamedTabStops(QWidget* root);

// A window as it shows now, in the light and then the dark theme: the
// contrast checked (expectReadableContrast) and the picture saved as
// "<name>-<theme>.png" under screenshotDir() (what is not a letter or a digit
// in `name` made "-"). The light theme is put back.
void grabWindowInThemes(QWidget* window, const QString& name);

// How grabInLooks lays a widget out.
struct ScreenshotSize {
    int width = 730;       // the popover's content width
    int germanWidth = 751; // German needs the wider popover
    int height = 0;        // 0: the widget's own height for that width
};

// Builds the widget anew with `make` in English, German and Chinese
// (zh-Hans), each in the light and the dark theme, lays it out at `size`,
// shows it, runs expectNoRawKeysOrClipping and expectReadableContrast and saves it as
// "<name>-<language>-<theme>.png" under screenshotDir(). The language and the
// theme are put back to English and light afterwards.
void grabInLooks(const QString& name, const std::function<QWidget*()>& make, ScreenshotSize size = {});

} // namespace wisp::test
