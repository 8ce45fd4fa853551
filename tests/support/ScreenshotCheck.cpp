#include "support/ScreenshotCheck.h"

#include "ui/common/ElidedLabel.h"
#include "ui/common/SelectableText.h"

#include "app/ThemeManager.h"
#include "platform/ColorScheme.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudDriveCard.h"
#include "ui/common/Card.h"
#include "ui/common/Fonts.h"
#include "ui/common/Pill.h"
#include "ui/common/SearchField.h"
#include "ui/common/SegmentedButtons.h"
#include "ui/common/Tints.h"

#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace wisp::test {

namespace {

bool isRawKey(const QString& text)
{
    static const QRegularExpression rawKey(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)+$"));
    return rawKey.match(text.trimmed()).hasMatch();
}

// Rich text and mnemonics out: what the reader sees.
QString plainText(const QString& text, Qt::TextFormat format)
{
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument doc;
        doc.setHtml(text);
        return doc.toPlainText();
    }
    return text;
}

void expectDrawable(const QString& text, const QFont& font, const QString& where)
{
    const QFontMetrics metrics(font);
    for (const uint ucs4 : text.toUcs4()) {
        const QChar::Category category = QChar::category(char32_t(ucs4));
        if (QChar::isSpace(char32_t(ucs4)) || category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        EXPECT_TRUE(metrics.inFontUcs4(ucs4))
            << where.toStdString() << ": no font draws U+" << QString::number(ucs4, 16).toUpper().toStdString()
            << " in \"" << text.toStdString() << "\"";
    }
}

void checkText(const QString& text, const QFont& font, const QString& where)
{
    EXPECT_FALSE(isRawKey(text)) << where.toStdString() << ": raw key " << text.toStdString();
    expectDrawable(text, font, where);
}

void checkLabel(QLabel* label, const QString& where)
{
    const QString text = plainText(label->text(), label->textFormat());
    if (text.isEmpty())
        return;
    checkText(text, label->font(), where);
    if (auto* elided = qobject_cast<ElidedLabel*>(label)) {
        // Shortened with "…" to its width by design; the whole text must
        // still be a real text, and the reader's to have.
        checkText(elided->fullText(), label->font(), where);
        if (elided->isElided()) {
            EXPECT_EQ(label->toolTip(), elided->fullText()) << where.toStdString() << ": shortened without its whole text as tooltip";
            EXPECT_TRUE(label->accessibleName() == elided->fullText() ||
                        label->accessibleDescription() == elided->fullText())
                << where.toStdString() << ": shortened without its whole text for screen readers";
        }
    } else if (label->wordWrap()) {
        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
            << where.toStdString() << ": cut off below " << text.toStdString();
    } else {
        EXPECT_GE(label->width(), label->sizeHint().width()) << where.toStdString() << ": clipped " << text.toStdString();
    }
}

// A read-only text box shows its whole text without scrolling.
void checkTextBox(QTextEdit* box, const QString& where)
{
    const QString text = box->toPlainText();
    if (text.isEmpty())
        return;
    checkText(text, box->font(), where);
    EXPECT_GE(box->viewport()->height(), qCeil(box->document()->size().height()))
        << where.toStdString() << ": cut off below " << text.toStdString();
    // Shortened to the room it keeps by design; the whole text is the
    // reader's to have.
    if (auto* selectable = qobject_cast<SelectableText*>(box); selectable && selectable->isShortened()) {
        checkText(selectable->text(), box->font(), where);
        EXPECT_EQ(box->toolTip(), selectable->text()) << where.toStdString() << ": shortened without its whole text as tooltip";
        EXPECT_TRUE(box->accessibleName() == selectable->text() || box->accessibleDescription() == selectable->text())
            << where.toStdString() << ": shortened without its whole text for screen readers";
    }
}

void checkButton(QAbstractButton* button, const QString& where)
{
    const QString text = button->text().remove(QLatin1Char('&'));
    if (text.isEmpty())
        return;
    checkText(text, button->font(), where);
    // A tool button is often a fixed little square: its text must fit, not
    // the style's roomy size hint.
    int needed = button->sizeHint().width();
    if (auto* tool = qobject_cast<QToolButton*>(button)) {
        needed = button->fontMetrics().horizontalAdvance(text);
        if (!tool->icon().isNull() && tool->toolButtonStyle() != Qt::ToolButtonTextOnly &&
            tool->toolButtonStyle() != Qt::ToolButtonTextUnderIcon)
            needed += tool->iconSize().width();
    }
    EXPECT_GE(button->width(), needed) << where.toStdString() << ": clipped " << text.toStdString();
}

void checkComboBox(QComboBox* combo, const QString& where)
{
    for (int i = 0; i < combo->count(); ++i)
        checkText(combo->itemText(i), combo->font(), where);
    // Screen readers on this desktop read a menu as its current value and
    // learn what it is for from the label whose buddy it is.
    const QList<QLabel*> labels = combo->window()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [combo](QLabel* label) { return label->buddy() == combo; }))
        << where.toStdString() << ": a menu no label names (" << combo->accessibleName().toStdString() << ")";
    const QString current = combo->currentText();
    if (current.isEmpty() || combo->isEditable())
        return;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.currentText = current;
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    int room = field.width();
    if (!combo->itemIcon(combo->currentIndex()).isNull())
        room -= combo->iconSize().width() + 4;
    EXPECT_GE(room, combo->fontMetrics().horizontalAdvance(current))
        << where.toStdString() << ": clipped " << current.toStdString();
}

// ---- contrast

// How often each colour occurs among some pixels of a picture.
using Histogram = QHash<QRgb, int>;

// Counts the pixels of `area` that `keep` accepts (picture coordinates).
void countPixels(const QImage& image, QRect area, Histogram& into,
                 const std::function<bool(int x, int y)>& keep = {})
{
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!keep || keep(x, y))
                ++into[line[x] | 0xFF000000u];
        }
    }
}

// The most common colour (colours a few steps apart, as in a gradient, count
// as one); invalid for no pixels.
QColor groundOf(const Histogram& pixels)
{
    QHash<QRgb, int> coarse;
    for (auto it = pixels.cbegin(); it != pixels.cend(); ++it)
        coarse[it.key() & 0xFFF0F0F0u] += it.value();
    QRgb groundBucket = 0;
    int most = -1;
    for (auto it = coarse.cbegin(); it != coarse.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            groundBucket = it.key();
        }
    }
    double r = 0, g = 0, b = 0;
    int count = 0;
    for (auto it = pixels.cbegin(); it != pixels.cend(); ++it) {
        if ((it.key() & 0xFFF0F0F0u) != groundBucket)
            continue;
        r += qRed(it.key()) * double(it.value());
        g += qGreen(it.key()) * double(it.value());
        b += qBlue(it.key()) * double(it.value());
        count += it.value();
    }
    return count == 0 ? QColor() : QColor(qRound(r / count), qRound(g / count), qRound(b / count));
}

// The colour among `pixels`, met at least `minimum` times, that stands out
// most from `ground`.
MeasuredContrast inkOn(const Histogram& pixels, const QColor& ground, int minimum)
{
    MeasuredContrast m;
    if (!ground.isValid())
        return m;
    m.ground = ground;
    m.ink = ground;
    for (auto it = pixels.cbegin(); it != pixels.cend(); ++it) {
        if (it.value() < minimum)
            continue;
        const double ratio = contrastRatio(QColor::fromRgb(it.key()), ground);
        if (ratio > m.ratio) {
            m.ratio = ratio;
            m.ink = QColor::fromRgb(it.key());
        }
    }
    return m;
}

MeasuredContrast measureRgb32(const QImage& image, const QRect& area)
{
    Histogram pixels;
    countPixels(image, area, pixels);
    return inkOn(pixels, groundOf(pixels), 3);
}

} // namespace

// The outline of a control whose outer edge runs along `box` (picture
// coordinates, drawn as a screen shows it, antialiasing and all) against what
// is right around it. The ground is the most common colour of a band three
// pixels wide outside the box. Across the middle half of each side (clear of
// rounded corners), each line of pixels meets the outline within its first
// three pixels inside the box, and shows it as the one of them that stands
// out most from the ground; the sides' outline is the median of these lines.
// A tick, text or an icon further in and a corner's stray pixels do not
// count, and a pen that straddles two pixels counts as the paler colour it
// draws there. A ring is also met on the four 45-degree lines through its
// centre, coming in from the box's corners past the ground outside the
// circle, where a thin curve covers the fewest whole pixels; a rounded box
// (a check box) on its four corners' diagonals, through the first third of
// its side, where its corners' curves do the same; the outline is the
// weakest of the sides and the diagonals.
MeasuredContrast measureOutline(const QImage& image, const QRect& box, OutlineShape shape)
{
    constexpr int kGround = 3;
    constexpr int kDepth = 3;
    MeasuredContrast m;
    if (box.width() < 2 * kDepth || box.height() < 2 * kDepth)
        return m;
    Histogram outside;
    countPixels(image, box.adjusted(-kGround, -kGround, kGround, kGround), outside,
                [&](int x, int y) { return !box.contains(x, y); });
    const QColor ground = groundOf(outside);
    if (!ground.isValid())
        return m;
    struct Line {
        double ratio;
        QRgb ink;
    };
    // The pixel of `steps` along a line from `from` that stands out most.
    const auto across = [&](QPoint from, QPoint inward, int steps) {
        Line line{1.0, ground.rgb()};
        for (int step = 0; step < steps; ++step) {
            const QPoint at = from + inward * step;
            if (!image.rect().contains(at))
                continue;
            const QRgb pixel = reinterpret_cast<const QRgb*>(image.constScanLine(at.y()))[at.x()] | 0xFF000000u;
            const double ratio = contrastRatio(QColor::fromRgb(pixel), ground);
            if (ratio > line.ratio)
                line = {ratio, pixel};
        }
        return line;
    };
    std::vector<Line> lines;
    for (int y = box.top() + box.height() / 4; y <= box.bottom() - box.height() / 4; ++y) {
        lines.push_back(across({box.left(), y}, {1, 0}, kDepth));
        lines.push_back(across({box.right(), y}, {-1, 0}, kDepth));
    }
    for (int x = box.left() + box.width() / 4; x <= box.right() - box.width() / 4; ++x) {
        lines.push_back(across({x, box.top()}, {0, 1}, kDepth));
        lines.push_back(across({x, box.bottom()}, {0, -1}, kDepth));
    }
    const auto median = lines.begin() + lines.size() / 2;
    std::nth_element(lines.begin(), median, lines.end(),
                     [](const Line& a, const Line& b) { return a.ratio < b.ratio; });
    Line weakest = *median;
    m.place = QStringLiteral("sides");
    // The four 45-degree lines in from the corners of `square`, `steps`
    // pixels each, where a curve crosses pixels aslant.
    const auto meetDiagonals = [&](const QRect& square, int steps, const QString& place) {
        for (const auto& [corner, inward] : {std::pair{square.topLeft(), QPoint(1, 1)},
                                             std::pair{square.topRight(), QPoint(-1, 1)},
                                             std::pair{square.bottomLeft(), QPoint(1, -1)},
                                             std::pair{square.bottomRight(), QPoint(-1, -1)}}) {
            const Line diagonal = across(corner, inward, steps);
            if (diagonal.ratio < weakest.ratio) {
                weakest = diagonal;
                m.place = place;
            }
        }
    };
    // A rounded corner's curve lies within a few pixels of the corner along
    // the diagonal; a tick or a dot inside lies further in.
    if (shape == OutlineShape::RoundedBox)
        meetDiagonals(box, std::min(box.width(), box.height()) / 3, QStringLiteral("corners"));
    if (shape == OutlineShape::Ring) {
        // The circle fills the square in the middle of the box; from a
        // corner of that square its outer edge lies (1 - 1/sqrt 2) of the
        // radius in, along each axis.
        const int side = std::min(box.width(), box.height());
        const QRect square(box.left() + (box.width() - side) / 2, box.top() + (box.height() - side) / 2, side, side);
        meetDiagonals(square, int(side / 2.0 * (1.0 - 1.0 / std::sqrt(2.0))) + kDepth, QStringLiteral("diagonals"));
    }
    m.ground = ground;
    m.ink = QColor::fromRgb(weakest.ink);
    m.ratio = weakest.ratio;
    return m;
}

namespace {

// Where a widget draws its text, in its own coordinates; empty when it shows none.
QRect textArea(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (plainText(label->text(), label->textFormat()).trimmed().isEmpty())
            return {};
        return label->contentsRect();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->text().trimmed().isEmpty())
            return {};
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        if (qobject_cast<QCheckBox*>(button))
            return button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
        if (qobject_cast<QRadioButton*>(button))
            return button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
        // Push and tool buttons: inside their frame.
        return button->rect().adjusted(2, 2, -2, -2);
    }
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        if (box->title().isEmpty())
            return {};
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        option.textAlignment = box->alignment();
        return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (combo->isEditable() || combo->currentText().isEmpty())
            return {};
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    }
    if (auto* pill = qobject_cast<Pill*>(widget))
        return pill->text().isEmpty() ? QRect() : pill->rect();
    if (auto* box = qobject_cast<QTextEdit*>(widget); box && box->isReadOnly())
        return box->toPlainText().trimmed().isEmpty() ? QRect() : box->viewport()->geometry();
    return {};
}

QString shownText(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return plainText(label->text(), label->textFormat());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget))
        return box->title();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    if (auto* pill = qobject_cast<Pill*>(widget))
        return pill->text();
    if (auto* box = qobject_cast<QTextEdit*>(widget))
        return box->toPlainText();
    return {};
}

// WCAG's large text: 18 pt (24 px), or 14 pt (18.7 px) bold.
bool isLargeText(const QFont& font)
{
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    return pixels >= 24.0 || (pixels >= 18.66 && font.weight() >= QFont::Bold);
}

bool isControl(QWidget* widget)
{
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
        qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
        qobject_cast<QAbstractSlider*>(widget) || qobject_cast<Pill*>(widget))
        return true;
    auto* label = qobject_cast<QLabel*>(widget);
    return label && (!label->text().isEmpty() || !label->pixmap().isNull());
}

// The scroll area `widget` is the viewport of, or null.
QAbstractScrollArea* scrollAreaOfViewport(QWidget* widget)
{
    auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget ? area : nullptr;
}

// A control must lie inside every widget around it up to its window, and
// inside the visible rectangle of the viewport of every scroll area that
// shows it: one a long text pushed past an edge is cut off or out of reach.
// Below the fold of a scroll area is fine (scrolling reaches it, as long as
// it lies inside the area's content); beside it only in an area made to
// scroll sideways (content of its own width, a scroll bar to reach it),
// never in one whose content is meant to fit its width.
void expectInsideWindow(QWidget* control, const QString& where)
{
    QWidget* window = control->window();
    const QRect rect(control->mapTo(window, QPoint(0, 0)), control->size());
    bool scrollsDown = false;
    bool scrollsAcross = false;
    for (QWidget* around = control->parentWidget(); around; around = around->parentWidget()) {
        QAbstractScrollArea* area = scrollAreaOfViewport(around);
        if (area) {
            scrollsDown = scrollsDown || area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            auto* scroll = qobject_cast<QScrollArea*>(area);
            scrollsAcross = scrollsAcross || (scroll && !scroll->widgetResizable() &&
                                              area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
        }
        const QRect room(around->mapTo(window, QPoint(0, 0)), around->size());
        const bool across = !scrollsAcross && (rect.left() < room.left() || rect.right() > room.right());
        const bool down = !scrollsDown && (rect.top() < room.top() || rect.bottom() > room.bottom());
        if (across || down) {
            const char* what = around == window ? "its window"
                : area ? "the visible rectangle of the viewport of its scroll area"
                       : "the widget around it";
            const QWidget* named = area ? static_cast<QWidget*>(area) : around;
            ADD_FAILURE() << where.toStdString() << ": lies outside " << what << " ("
                          << named->metaObject()->className() << " " << named->objectName().toStdString()
                          << "): x " << rect.left() << ".." << rect.right() << " y " << rect.top() << ".."
                          << rect.bottom() << " in x " << room.left() << ".." << room.right() << " y " << room.top()
                          << ".." << room.bottom();
            return;
        }
        if (around == window)
            return;
    }
}

// True while `widget` or a widget in it has the keyboard: it then wears the
// focus ring in place of its outline.
bool holdsFocus(QWidget* widget)
{
    const QWidget* focused = QApplication::focusWidget();
    return widget->hasFocus() || (focused && widget->isAncestorOf(focused));
}

// Where a control draws the outline (or ring) that tells what it is or what
// state it is in, in its own coordinates: the rectangle whose edge the
// outline runs along, just inside. Empty for one drawn without (flat, raised
// only under the pointer, styled by a style sheet, a card that only groups),
// for a disabled one (an inactive control needs none) and for the one with
// the focus (it wears the focus ring in place of its outline).
QRect outlineArea(QWidget* widget)
{
    if (!widget->isEnabled() || !widget->styleSheet().isEmpty() || holdsFocus(widget))
        return {};
    const QLatin1String type(widget->metaObject()->className());
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        // The field of a spin box, an editable menu or a search field: the
        // frame is theirs.
        QWidget* holder = widget->parentWidget();
        if (!field->hasFrame() || qobject_cast<QAbstractSpinBox*>(holder) || qobject_cast<QComboBox*>(holder))
            return {};
        return widget->rect();
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        return spin->hasFrame() ? widget->rect() : QRect();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->hasFrame() ? widget->rect() : QRect();
    if (type == QLatin1String("QPushButton"))
        return static_cast<QPushButton*>(widget)->isFlat() ? QRect() : widget->rect();
    if (type == QLatin1String("QToolButton"))
        return static_cast<QToolButton*>(widget)->autoRaise() ? QRect() : widget->rect();
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
        // Its box or ring, ticked or not.
        QStyleOptionButton option;
        option.initFrom(widget);
        const auto indicator = qobject_cast<QCheckBox*>(widget) ? QStyle::SE_CheckBoxIndicator
                                                                : QStyle::SE_RadioButtonIndicator;
        return widget->style()->subElementRect(indicator, &option, widget);
    }
    if (qobject_cast<SearchField*>(widget) || qobject_cast<SegmentedButtons*>(widget))
        return widget->rect();
    // The chosen segment stands out from the bar by its own outline.
    if (auto* segment = qobject_cast<QAbstractButton*>(widget);
        segment && segment->isChecked() && qobject_cast<SegmentedButtons*>(widget->parentWidget()))
        return widget->rect();
    if (auto* drive = qobject_cast<CloudDriveCard*>(widget))
        return drive->faceRect();
    // A card that is chosen says so by its outline.
    if (auto* card = qobject_cast<Card*>(widget); card && card->isSelected())
        return widget->rect();
    return {};
}

// What `root` shows, drawn `scale` times over, and what a scroll area in it
// holds, drawn whole on demand, so text and controls below its fold are
// measured too. Text is measured three times over: a stroke of small text is
// then several pixels wide, and its core shows the ink itself rather than a
// blend of it with the ground (at 1x a thin stroke rarely covers a whole
// pixel). Outlines are measured as a screen shows them, once over.
class Pictures {
public:
    static constexpr int kTextScale = 3;

    Pictures(QWidget* root, int scale) : m_root(root), m_scale(scale)
    {
        m_drawn.insert(root, draw(root, root->palette().color(root->backgroundRole())));
    }

    // An area of a widget (its own coordinates) and the picture it shows
    // whole in (picture coordinates); no picture for an empty area or one
    // cut short wherever it shows.
    struct Spot {
        const QImage* picture = nullptr;
        QRect area;
    };
    Spot find(QWidget* widget, const QRect& area)
    {
        if (area.isEmpty())
            return {};
        QWidget* canvas = m_root;
        if ((area & widget->visibleRegion().boundingRect()) != area) {
            canvas = scrolledContent(widget);
            if (!canvas || !QRect(QPoint(0, 0), canvas->size()).contains(area.translated(widget->mapTo(canvas, QPoint(0, 0)))))
                return {};
        }
        auto drawn = m_drawn.find(canvas);
        if (drawn == m_drawn.end())
            drawn = m_drawn.insert(canvas, draw(canvas, canvas->palette().color(QPalette::Window)));
        const QRect shown = area.translated(widget->mapTo(canvas, QPoint(0, 0)));
        const QRect scaled = QRect(shown.topLeft() * m_scale, shown.size() * m_scale) & drawn->rect();
        if (scaled.width() < 2 * m_scale || scaled.height() < 2 * m_scale)
            return {};
        return {&*drawn, scaled};
    }

private:
    QImage draw(QWidget* widget, const QColor& ground) const
    {
        QImage image(widget->size() * m_scale, QImage::Format_RGB32);
        image.setDevicePixelRatio(m_scale);
        image.fill(ground);
        widget->render(&image);
        image.setDevicePixelRatio(1);
        return image;
    }

    // The content of the nearest scroll area `widget` lies in, when that
    // area is in the root.
    QWidget* scrolledContent(QWidget* widget) const
    {
        for (QWidget* up = widget; up && up != m_root; up = up->parentWidget()) {
            auto* area = qobject_cast<QScrollArea*>(up->parentWidget() ? up->parentWidget()->parentWidget() : nullptr);
            if (area && area->widget() == up && m_root->isAncestorOf(area))
                return up;
        }
        return nullptr;
    }

    QWidget* m_root;
    int m_scale;
    QHash<QWidget*, QImage> m_drawn;
};

} // namespace

QString screenshotDir()
{
    QString dir = qEnvironmentVariable("WISP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = TestEnvironment::makeTempDir(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    return dir;
}

void expectNoRawKeysOrClipping(QWidget* root, const QString& where)
{
    for (const QString& stop : unnamedTabStops(root))
        ADD_FAILURE() << where.toStdString() << ": a stop of Tab with no name: " << stop.toStdString();
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        const QString here = where + QStringLiteral(" (") + widget->objectName() + QLatin1Char(')');
        if (isControl(widget))
            expectInsideWindow(widget, here);
        if (auto* label = qobject_cast<QLabel*>(widget))
            checkLabel(label, here);
        else if (auto* box = qobject_cast<QTextEdit*>(widget); box && box->isReadOnly())
            checkTextBox(box, here);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            checkButton(button, here);
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            checkComboBox(combo, here);
        else if (auto* pill = qobject_cast<Pill*>(widget))
            checkText(pill->text(), pill->font(), here);
    }
}

MeasuredContrast measureContrast(const QImage& picture, const QRect& area)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    return measureRgb32(image, area & image.rect());
}

QStringList contrastProblems(QWidget* root)
{
    Pictures pictures(root, Pictures::kTextScale);
    Pictures screen(root, 1);
    QStringList problems;
    const auto name = [](QWidget* widget) {
        return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                              : widget->objectName();
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible())
            continue;
        if (const Pictures::Spot text = pictures.find(widget, textArea(widget)); text.picture) {
            const MeasuredContrast m = measureRgb32(*text.picture, text.area);
            const double needed = !widget->isEnabled() || isLargeText(widget->font()) ? 3.0 : 4.5;
            if (m.ratio < needed) {
                problems << QStringLiteral("%1 \"%2\": %3 on %4 is %5:1, below %6:1")
                                .arg(name(widget), shownText(widget).left(40), m.ink.name(), m.ground.name(),
                                     QString::number(m.ratio, 'f', 2), QString::number(needed, 'f', 1));
            }
        }
        if (const Pictures::Spot outline = screen.find(widget, outlineArea(widget)); outline.picture) {
            // A radio button's indicator is a ring, a check box's a box with
            // rounded corners.
            const OutlineShape shape = qobject_cast<QRadioButton*>(widget) ? OutlineShape::Ring
                                       : qobject_cast<QCheckBox*>(widget)  ? OutlineShape::RoundedBox
                                                                           : OutlineShape::Box;
            const MeasuredContrast m = measureOutline(*outline.picture, outline.area, shape);
            if (m.ratio < 3.0) {
                problems << QStringLiteral("%1: outline %2 on %3 is %4:1 at its %5, below 3.0:1")
                                .arg(name(widget), m.ink.name(), m.ground.name(), QString::number(m.ratio, 'f', 2),
                                     m.place);
            }
        }
    }
    return problems;
}

QStringList outlineProblems(QStyle* style, const QList<QWidget*>& controls)
{
    QWidget panel;
    panel.setPalette(ThemeManager::lightPalette());
    panel.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&panel);
    for (QWidget* control : controls) {
        control->setParent(&panel);
        control->setStyle(style);
        control->setFocusPolicy(Qt::NoFocus); // the focus ring would stand in for the outline
        column->addWidget(control);
    }
    panel.show();
    processPendingEvents();
    return contrastProblems(&panel).filter(QStringLiteral("outline"));
}

void expectReadableContrast(QWidget* root, const QString& where)
{
    for (const QString& problem : contrastProblems(root))
        ADD_FAILURE() << where.toStdString() << ": hard to read: " << problem.toStdString();
}

QStringList unnamedTabStops(QWidget* root)
{
    QStringList unnamed;
    for (QWidget* stop = root->nextInFocusChain(); stop && stop != root; stop = stop->nextInFocusChain()) {
        if (!(stop->focusPolicy() & Qt::TabFocus) || stop->focusProxy() || !stop->isEnabled() ||
            !root->isAncestorOf(stop) || !stop->isVisibleTo(root) || stop->window() != root->window())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(stop);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(stop->metaObject()->className()) + QLatin1Char(' ') + stop->objectName();
    }
    return unnamed;
}

void grabWindowInThemes(QWidget* window, const QString& name)
{
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeManager::shared().setCurrentTheme(mode);
        processPendingEvents();
        expectReadableContrast(window, name + QLatin1Char(' ') + themeModeRawValue(mode));
        const QString path = screenshotDir() + QLatin1Char('/') + file + QLatin1Char('-') + themeModeRawValue(mode) + ".png";
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }
    ThemeManager::shared().setCurrentTheme(ThemeMode::Light);
    processPendingEvents();
}

void grabInLooks(const QString& name, const std::function<QWidget*()>& make, ScreenshotSize size)
{
    const QString dir = screenshotDir();
    FixedColorScheme desktop(ColorSchemeSource::Scheme::Light);
    ThemeManager::resetForTesting(&desktop);
    struct Language {
        const char* name;
        const char* code;
    };
    const Language languages[] = {{"English", "en"}, {"Deutsch", "de"}, {"中文 (简体)", "zh-Hans"}};
    for (const Language& language : languages) {
        LanguageManager::shared().setLanguage(QString::fromUtf8(language.name));
        Fonts::applyApplicationFont(QString::fromLatin1(language.code));
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            ThemeManager::shared().setCurrentTheme(mode);
            std::unique_ptr<QWidget> widget(make());
            const int width = QLatin1String(language.code) == QLatin1String("de") ? size.germanWidth : size.width;
            int height = size.height;
            if (height <= 0) {
                widget->setFixedWidth(width);
                widget->adjustSize();
                height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
                height = std::max(height, widget->minimumSizeHint().height());
            }
            widget->setFixedSize(width, height);
            widget->show();
            processPendingEvents(); // the layout and the first paint
            const QString look = QString::fromLatin1(language.code) + QLatin1Char('-') + themeModeRawValue(mode);
            expectNoRawKeysOrClipping(widget.get(), name + QLatin1Char('-') + look);
            expectReadableContrast(widget.get(), name + QLatin1Char('-') + look);
            EXPECT_TRUE(widget->grab().save(dir + QLatin1Char('/') + name + QLatin1Char('-') + look + ".png"));
        }
    }
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
    Fonts::applyApplicationFont(QStringLiteral("en"));
    ThemeManager::resetForTesting();
}

} // namespace wisp::test
