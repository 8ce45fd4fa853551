// label: outlines_all_round
// A radio button's ring and a check box's box stand out 3:1 all round: the
// screenshot check meets a ring on the four 45-degree lines through its
// centre and a box on its corners' diagonals as well as at their sides, and
// our style's rings and boxes reach 3:1 there in both themes, on the window
// and on a card.
#include "app/AppStyle.h"
#include "app/ThemeManager.h"

#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace wisp;
using namespace wisp::test;

namespace {

// Outlines a radio button and a check box in a dark grey that stands out
// 5.5:1 from the light window: a whole ring and box, or ones whose pen leaves
// out a ring's stretch of 30 degrees around each diagonal and a box's corners
// (as antialiasing all but does to a thin pale curve).
class GappedOutlineStyle : public QProxyStyle {
public:
    explicit GappedOutlineStyle(bool gaps) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_gaps(gaps) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element != PE_IndicatorRadioButton && element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QRectF shape = QRectF(option->rect).adjusted(2, 2, -2, -2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::white);
        painter->drawRect(shape);
        painter->setPen(QPen(QColor(0x5E, 0x5E, 0x62), 2.0, Qt::SolidLine, Qt::FlatCap));
        painter->setBrush(Qt::NoBrush);
        if (element == PE_IndicatorRadioButton && m_gaps) {
            // Arcs of 60 degrees centred on 0, 90, 180 and 270 (Qt counts
            // sixteenths of a degree).
            for (int centre = 0; centre < 360; centre += 90)
                painter->drawArc(shape, (centre - 30) * 16, 60 * 16);
        } else if (element == PE_IndicatorRadioButton) {
            painter->drawEllipse(shape);
        } else if (m_gaps) {
            // The four sides, each short of the corners by 3 pixels.
            const QRectF s = shape.adjusted(3, 3, -3, -3);
            painter->drawLine(QPointF(s.left(), shape.top()), QPointF(s.right(), shape.top()));
            painter->drawLine(QPointF(s.left(), shape.bottom()), QPointF(s.right(), shape.bottom()));
            painter->drawLine(QPointF(shape.left(), s.top()), QPointF(shape.left(), s.bottom()));
            painter->drawLine(QPointF(shape.right(), s.top()), QPointF(shape.right(), s.bottom()));
        } else {
            painter->drawRect(shape);
        }
        painter->restore();
    }

private:
    bool m_gaps;
};

TEST(OutlineRule, MeetsARingAtItsDiagonalsAndABoxAtItsCorners)
{
    const struct {
        const char* what;
        const char* weakest; // where the check finds a gapped outline weak
        std::function<QAbstractButton*(QWidget*)> make;
    } kinds[] = {
        {"radio button", "at its diagonals", [](QWidget* p) { return new QRadioButton(QStringLiteral("Time based"), p); }},
        {"check box", "at its corners", [](QWidget* p) { return new QCheckBox(QStringLiteral("Compress"), p); }},
    };
    for (const auto& kind : kinds) {
        for (bool gaps : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (gaps ? ", gaps" : ", whole"));
            GappedOutlineStyle style(gaps);
            QAbstractButton* button = kind.make(nullptr);
            button->setObjectName(QStringLiteral("indicator"));
            const QStringList outlines = outlineProblems(&style, {button});
            if (gaps) {
                ASSERT_EQ(outlines.size(), 1);
                EXPECT_TRUE(outlines.first().contains(QLatin1String(kind.weakest))) << outlines.first().toStdString();
            } else {
                EXPECT_TRUE(outlines.isEmpty()) << outlines.join(QLatin1Char('\n')).toStdString();
            }
        }
    }
}

// Our style's rings and boxes as drawn, from the pixels, as a screen shows
// them once over: each state of an enabled radio button and check box in
// both themes, on the window and on a card, 3:1 at their sides and at a
// ring's diagonals and a box's corners.
TEST(AppStyle, RingsAndBoxesStandOutAllRoundInBothThemes)
{
    AppStyle style;
    const struct {
        const char* what;
        QStyle::PrimitiveElement element;
        QStyle::PixelMetric size;
        OutlineShape shape;
        std::function<QAbstractButton*()> make;
    } kinds[] = {
        {"radio button", QStyle::PE_IndicatorRadioButton, QStyle::PM_ExclusiveIndicatorWidth, OutlineShape::Ring,
         [] { return new QRadioButton(QStringLiteral("Time based")); }},
        {"check box", QStyle::PE_IndicatorCheckBox, QStyle::PM_IndicatorWidth, OutlineShape::RoundedBox,
         [] { return new QCheckBox(QStringLiteral("Compress")); }},
    };
    const struct {
        const char* name;
        QStyle::State state;
    } states[] = {
        {"empty", QStyle::State_Off},
        {"under the pointer", QStyle::State_Off | QStyle::State_MouseOver},
        {"chosen", QStyle::State_On},
    };
    for (const auto& kind : kinds) {
        const std::unique_ptr<QAbstractButton> sample(kind.make());
        QStyleOptionButton probe;
        probe.initFrom(sample.get());
        const int size = style.pixelMetric(kind.size, &probe, sample.get());
        ASSERT_GE(size, 10) << kind.what;
        for (const QPalette& palette : {ThemeManager::lightPalette(), ThemeManager::darkPalette()}) {
            const bool dark = palette.color(QPalette::Window).lightness() < 128;
            for (QPalette::ColorRole ground : {QPalette::Window, QPalette::Base}) {
                for (const auto& s : states) {
                    SCOPED_TRACE(std::string(kind.what) + (dark ? ", dark" : ", light")
                                 + (ground == QPalette::Base ? ", card, " : ", window, ") + s.name);
                    constexpr int kMargin = 6;
                    QStyleOptionButton option;
                    option.initFrom(sample.get());
                    option.palette = palette;
                    option.state = s.state | QStyle::State_Enabled;
                    option.rect = QRect(kMargin, kMargin, size, size);
                    QImage image(size + 2 * kMargin, size + 2 * kMargin, QImage::Format_RGB32);
                    image.fill(palette.color(ground));
                    {
                        QPainter painter(&image);
                        style.drawPrimitive(kind.element, &option, &painter, sample.get());
                    }
                    const MeasuredContrast m = measureOutline(image, option.rect, kind.shape);
                    EXPECT_GE(m.ratio, 3.0) << m.ink.name().toStdString() << " on " << m.ground.name().toStdString()
                                            << " at its " << m.place.toStdString();
                }
            }
        }
    }
}

} // namespace
