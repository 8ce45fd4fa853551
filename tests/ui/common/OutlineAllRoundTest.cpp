// label: outlines_all_round
// A radio button's ring stands out 3:1 all round, diagonals included: the
// screenshot check meets a ring on the four 45-degree lines through its
// centre as well as at its sides, and our style's rings reach 3:1 there in
// both themes, on the window and on a card.
#include "app/AppStyle.h"
#include "app/ThemeManager.h"

#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace wisp;
using namespace wisp::test;

namespace {

// Rings a radio button in a dark grey that stands out 5.5:1 from the light
// window: a whole ring, or one whose pen leaves out a stretch of 30 degrees
// around each diagonal (as antialiasing all but does to a thin pale ring).
class GappedRingStyle : public QProxyStyle {
public:
    explicit GappedRingStyle(bool gaps) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_gaps(gaps) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element != PE_IndicatorRadioButton) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QRectF ring = QRectF(option->rect).adjusted(2, 2, -2, -2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::white);
        painter->drawEllipse(ring);
        painter->setPen(QPen(QColor(0x5E, 0x5E, 0x62), 2.0, Qt::SolidLine, Qt::FlatCap));
        painter->setBrush(Qt::NoBrush);
        if (m_gaps) {
            // Arcs of 60 degrees centred on 0, 90, 180 and 270 (Qt counts
            // sixteenths of a degree).
            for (int centre = 0; centre < 360; centre += 90)
                painter->drawArc(ring, (centre - 30) * 16, 60 * 16);
        } else {
            painter->drawEllipse(ring);
        }
        painter->restore();
    }

private:
    bool m_gaps;
};

TEST(OutlineRule, MeetsARingAtItsDiagonals)
{
    for (bool gaps : {false, true}) {
        SCOPED_TRACE(gaps ? "gaps at the diagonals" : "whole ring");
        GappedRingStyle style(gaps);
        QWidget panel;
        panel.setPalette(ThemeManager::lightPalette());
        panel.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&panel);
        auto* radio = new QRadioButton(QStringLiteral("Time based"), &panel);
        radio->setObjectName(QStringLiteral("radio"));
        radio->setStyle(&style);
        radio->setFocusPolicy(Qt::NoFocus); // the focus ring would stand in for the outline
        column->addWidget(radio);
        panel.show();
        processPendingEvents();
        const QStringList outlines = contrastProblems(&panel).filter(QStringLiteral("outline"));
        if (gaps) {
            ASSERT_EQ(outlines.size(), 1);
            EXPECT_TRUE(outlines.first().contains(QStringLiteral("at its diagonals"))) << outlines.first().toStdString();
        } else {
            EXPECT_TRUE(outlines.isEmpty()) << outlines.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// Our style's ring as drawn, from the pixels, as a screen shows it once
// over: each state of an enabled radio button in both themes, on the window
// and on a card, 3:1 at its sides and at its diagonals.
TEST(AppStyle, RadioRingsStandOutAtTheirDiagonalsInBothThemes)
{
    AppStyle style;
    QRadioButton sample(QStringLiteral("Time based"));
    QStyleOptionButton probe;
    probe.initFrom(&sample);
    const int size = style.pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &probe, &sample);
    ASSERT_GE(size, 10);
    const struct {
        const char* name;
        QStyle::State state;
    } states[] = {
        {"empty", QStyle::State_Off},
        {"under the pointer", QStyle::State_Off | QStyle::State_MouseOver},
        {"chosen", QStyle::State_On},
    };
    for (const QPalette& palette : {ThemeManager::lightPalette(), ThemeManager::darkPalette()}) {
        const bool dark = palette.color(QPalette::Window).lightness() < 128;
        for (QPalette::ColorRole ground : {QPalette::Window, QPalette::Base}) {
            for (const auto& s : states) {
                SCOPED_TRACE(std::string(dark ? "dark" : "light") + (ground == QPalette::Base ? ", card, " : ", window, ")
                             + s.name);
                constexpr int kMargin = 6;
                QStyleOptionButton option;
                option.initFrom(&sample);
                option.palette = palette;
                option.state = s.state | QStyle::State_Enabled;
                option.rect = QRect(kMargin, kMargin, size, size);
                QImage image(size + 2 * kMargin, size + 2 * kMargin, QImage::Format_RGB32);
                image.fill(palette.color(ground));
                {
                    QPainter painter(&image);
                    style.drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &painter, &sample);
                }
                const MeasuredContrast m = measureOutline(image, option.rect, OutlineShape::Ring);
                EXPECT_GE(m.ratio, 3.0) << m.ink.name().toStdString() << " on " << m.ground.name().toStdString()
                                        << " at its " << m.place.toStdString();
            }
        }
    }
}

} // namespace
