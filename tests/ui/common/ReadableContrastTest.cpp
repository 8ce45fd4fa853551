// label: polish
// Readable in both themes: the screenshot check's contrast rule on small
// fixtures, the palettes' text colours on their grounds, the tinted buttons
// in every look and state, the outline rule on rings drawn whole or across
// two pixels, and the outline of every kind of control that has one.
#include "app/AppStyle.h"
#include "app/ThemeManager.h"
#include "ui/cloud/CloudDriveCard.h"
#include "ui/common/Card.h"
#include "ui/common/Fonts.h"
#include "ui/common/SearchField.h"
#include "ui/common/SegmentedButtons.h"
#include "ui/common/TintButton.h"
#include "ui/common/Tints.h"

#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace wisp;
using namespace wisp::test;

namespace {

// A white panel holding one label in `ink`, grabbed as the check sees it.
struct LabelFixture {
    QWidget panel;
    QLabel* label;

    LabelFixture(const QColor& ink, int pixelSize, bool bold, bool enabled)
    {
        panel.setAutoFillBackground(true);
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, ink);
        palette.setColor(QPalette::Disabled, QPalette::WindowText, ink);
        panel.setPalette(palette);
        auto* column = new QVBoxLayout(&panel);
        label = new QLabel(QStringLiteral("Settings for the Everything Folder"), &panel);
        label->setObjectName(QStringLiteral("fixtureLabel"));
        label->setFont(Fonts::system(pixelSize, bold ? QFont::Bold : QFont::Normal));
        label->setEnabled(enabled);
        column->addWidget(label);
        panel.resize(420, 80);
        panel.show();
        processPendingEvents();
    }
    QStringList problems() { return contrastProblems(&panel); }
};

TEST(ContrastRule, MeasuresTheInkAgainstItsGroundAtTheThresholds)
{
    // #767676 on white is 4.54:1, #777777 4.48:1, #949494 3.03:1.
    const struct {
        const char* ink;
        int pixelSize;
        bool bold;
        bool enabled;
        bool readable;
    } cases[] = {
        {"#767676", 13, false, true, true},   // just above 4.5
        {"#777777", 13, false, true, false},  // just below
        {"#b0b0b0", 13, false, true, false},  // faint grey
        {"#949494", 13, false, true, false},  // 3:1 is not enough for body text...
        {"#949494", 24, false, true, true},   // ...but is for large text,
        {"#949494", 19, true, true, true},    // large bold text,
        {"#949494", 13, false, false, true},  // and a disabled control
        {"#b0b0b0", 13, false, false, false}, // which still needs 3:1
    };
    for (const auto& c : cases) {
        LabelFixture fixture(QColor(QString::fromLatin1(c.ink)), c.pixelSize, c.bold, c.enabled);
        const QStringList problems = fixture.problems();
        EXPECT_EQ(problems.isEmpty(), c.readable) << c.ink << " " << c.pixelSize << "px: "
                                                 << problems.join(QLatin1Char('\n')).toStdString();
        if (!problems.isEmpty()) {
            EXPECT_TRUE(problems.first().startsWith(QStringLiteral("fixtureLabel"))) << problems.first().toStdString();
        }
    }
}

TEST(ContrastRule, JudgesOnlyWhatShows)
{
    // An empty label, a hidden one and a pixmap draw no text to judge; text
    // the size of its own ground still has one.
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    panel.setPalette(palette);
    auto* column = new QVBoxLayout(&panel);
    column->addWidget(new QLabel(QString(), &panel));
    auto* hidden = new QLabel(QStringLiteral("Hidden"), &panel);
    column->addWidget(hidden);
    hidden->hide();
    panel.resize(200, 60);
    panel.show();
    processPendingEvents();
    EXPECT_TRUE(contrastProblems(&panel).isEmpty());
    hidden->show();
    processPendingEvents();
    EXPECT_EQ(contrastProblems(&panel).size(), 1);
}

struct Looks {
    QPalette light = ThemeManager::lightPalette();
    QPalette dark = ThemeManager::darkPalette();
};

TEST(ThemePalettes, TextColoursReadOnTheGroundsTheyAreUsedOn)
{
    const Looks looks;
    for (const QPalette* palette : {&looks.light, &looks.dark}) {
        const char* theme = palette == &looks.light ? "light" : "dark";
        const auto c = [palette](QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active) {
            return palette->color(group, role);
        };
        const bool dark = palette == &looks.dark;
        const struct {
            const char* what;
            QColor ink;
            QColor ground;
            double needed;
        } pairs[] = {
            {"text on window", c(QPalette::WindowText), c(QPalette::Window), 4.5},
            {"text on base", c(QPalette::Text), c(QPalette::Base), 4.5},
            {"text on button", c(QPalette::ButtonText), c(QPalette::Button), 4.5},
            {"secondary on window", c(QPalette::PlaceholderText), c(QPalette::Window), 4.5},
            {"secondary on base", c(QPalette::PlaceholderText), c(QPalette::Base), 4.5},
            {"disabled on window", c(QPalette::WindowText, QPalette::Disabled), c(QPalette::Window), 3.0},
            {"disabled on base", c(QPalette::Text, QPalette::Disabled), c(QPalette::Base), 3.0},
            {"disabled on button", c(QPalette::ButtonText, QPalette::Disabled), c(QPalette::Button), 3.0},
            {"selected text", c(QPalette::HighlightedText), c(QPalette::Highlight), 4.5},
            {"link on base", c(QPalette::Link), c(QPalette::Base), 4.5},
        };
        for (const auto& p : pairs)
            EXPECT_GE(contrastRatio(p.ink, p.ground), p.needed) << theme << ": " << p.what;
        for (Tint tint : {Tint::Blue, Tint::Green, Tint::Orange, Tint::Red, Tint::Purple, Tint::Gray, Tint::Yellow}) {
            EXPECT_GE(contrastRatio(Qt::white, fillColor(tint)), 4.5) << "white on the filled face " << int(tint);
            const QColor ink = tintColor(tint, dark);
            // As text on the window, on a card, and on its own soft fill.
            const qreal fill = dark ? 0.20 : 0.15;
            const auto over = [fill](qreal ink, qreal ground) { return float(ground * (1 - fill) + ink * fill); };
            for (const QColor& ground : {c(QPalette::Window), c(QPalette::Base)}) {
                EXPECT_GE(contrastRatio(ink, ground), 4.5) << theme << " tint " << int(tint);
                const QColor soft = QColor::fromRgbF(over(ink.redF(), ground.redF()),
                                                     over(ink.greenF(), ground.greenF()),
                                                     over(ink.blueF(), ground.blueF()));
                EXPECT_GE(contrastRatio(ink, soft), 4.5) << theme << " tint " << int(tint) << " on its fill";
            }
        }
    }
}

// A tinted button in each look, enabled and disabled, on the window of each
// theme: its text passes the screenshot check's rule.
TEST(TintButtons, ReadInEveryLookAndState)
{
    ThemeManager::resetForTesting();
    for (ThemeMode theme : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeManager::shared().setCurrentTheme(theme);
        QWidget panel;
        auto* row = new QHBoxLayout(&panel);
        for (TintButton::Look look : {TintButton::Look::Filled, TintButton::Look::Soft, TintButton::Look::Neutral}) {
            for (Tint tint : {Tint::Blue, Tint::Green, Tint::Orange, Tint::Red}) {
                for (bool enabled : {true, false}) {
                    auto* button = new TintButton(QStringLiteral("Set Hot Key"), tint, look, &panel);
                    button->setObjectName(QStringLiteral("look%1-tint%2-%3")
                                              .arg(int(look))
                                              .arg(int(tint))
                                              .arg(enabled ? QStringLiteral("on") : QStringLiteral("off")));
                    button->setEnabled(enabled);
                    row->addWidget(button);
                }
            }
        }
        panel.show();
        processPendingEvents();
        const QStringList problems = contrastProblems(&panel);
        EXPECT_TRUE(problems.isEmpty()) << themeModeRawValue(theme).toStdString() << ":\n"
                                        << problems.join(QLatin1Char('\n')).toStdString();
    }
    ThemeManager::resetForTesting();
}

// A style that draws the box of a check box and the ring of a radio button
// in one colour and pen, inside the box on whole pixels, or centred on the
// box's own edge and so across two pixels.
class RingStyle : public QProxyStyle {
public:
    RingStyle(QColor ring, qreal pen, bool onWholePixels)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_ring(ring), m_pen(pen),
          m_onWholePixels(onWholePixels)
    {
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        if (m_onWholePixels)
            box.adjust(m_pen / 2, m_pen / 2, -m_pen / 2, -m_pen / 2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(m_ring, m_pen));
        painter->setBrush(Qt::white);
        if (element == PE_IndicatorRadioButton)
            painter->drawEllipse(box);
        else
            painter->drawRoundedRect(box, 3, 3);
        painter->restore();
    }

private:
    QColor m_ring;
    qreal m_pen;
    bool m_onWholePixels;
};

// The screenshot check judges an outline by the pixels it draws, not by its
// pen's colour: on the light window #5e5e62 stands out 5.2:1 and #7e7e81
// 3.4:1, but a pen across two pixels' edge draws a pale band on a box's
// straight sides, and a thin curve never covers a whole pixel, least of all
// on a ring's diagonals and at a box's rounded corners.
TEST(OutlineRule, MeasuresTheRingAsTheScreenShowsIt)
{
    const struct {
        const char* ring;
        qreal pen;
        bool onWholePixels;
        bool boxOutlined;
        bool ringOutlined;
    } cases[] = {
        {"#5e5e62", 1.2, false, false, false}, // the box pale; the ring too, on its diagonals
        {"#5e5e62", 1.0, true, true, false},   // a thin ring: paler than 3:1 all round
        {"#7e7e81", 1.0, true, false, false}, // 3.4:1 at the box's sides, 2.4 at its rounded corners
        {"#7e7e81", 1.5, true, true, false}, // 3.2:1 at its sides, 3.0 short at its diagonals
        {"#5e5e62", 1.5, true, true, true},  // 4.6:1 at its diagonals
        {"#7e7e81", 1.0, false, false, false}, // half a pixel off: two pale pixels
        {"#979799", 1.5, true, false, false},  // 2.5:1 however drawn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ring) + " pen " + std::to_string(c.pen) + (c.onWholePixels ? " whole" : " across"));
        RingStyle style(QColor(QString::fromLatin1(c.ring)), c.pen, c.onWholePixels);
        auto* box = new QCheckBox(QStringLiteral("Launch at login"));
        box->setObjectName(QStringLiteral("box"));
        auto* radio = new QRadioButton(QStringLiteral("Time based"));
        radio->setObjectName(QStringLiteral("radio"));
        const QStringList outlines = outlineProblems(&style, {box, radio});
        EXPECT_EQ(outlines.filter(QStringLiteral("box")).isEmpty(), c.boxOutlined) << outlines.join('\n').toStdString();
        EXPECT_EQ(outlines.filter(QStringLiteral("radio")).isEmpty(), c.ringOutlined) << outlines.join('\n').toStdString();
    }
}

// Every kind of control whose outline or ring tells what it is or which state
// it is in, on the window and on a card, enabled: the screenshot check finds
// each standing out 3:1 with our style in both themes, and Fusion's own
// fields and buttons too faint (its window colour made darker).
TEST(AppStyle, EveryKindOfOutlineStandsOutInBothThemes)
{
    AppStyle ours;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const Looks looks;
    const struct {
        const char* name;
        QStyle* style;
        const QPalette* palette;
        bool outlined;
    } cases[] = {
        {"ours, light", &ours, &looks.light, true},
        {"ours, dark", &ours, &looks.dark, true},
        {"Fusion, light", fusion.get(), &looks.light, false},
        {"Fusion, dark", fusion.get(), &looks.dark, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget panel;
        panel.setPalette(*c.palette);
        panel.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&panel);
        auto* card = new Card(&panel);
        column->addWidget(card);
        auto* onCard = new QVBoxLayout(card);
        QList<QWidget*> controls;
        for (QBoxLayout* place : {static_cast<QBoxLayout*>(column), static_cast<QBoxLayout*>(onCard)}) {
            QWidget* parent = place == column ? &panel : card;
            const auto add = [&](QWidget* control, const char* name) {
                control->setObjectName(QLatin1String(name));
                place->addWidget(control);
                controls << control;
            };
            add(new QLineEdit(QStringLiteral("6"), parent), "field");
            auto* menu = new QComboBox(parent);
            menu->addItem(QStringLiteral("Every hour"));
            add(menu, "menu");
            add(new QDoubleSpinBox(parent), "spinBox");
            add(new QPushButton(QStringLiteral("Test"), parent), "button");
            // Fusion outlines the default button in a shade of the highlight.
            auto* defaultButton = new QPushButton(QStringLiteral("Save"), parent);
            defaultButton->setDefault(true);
            add(defaultButton, "defaultButton");
            for (bool on : {false, true}) {
                auto* box = new QCheckBox(QStringLiteral("Notify"), parent);
                box->setChecked(on);
                add(box, on ? "tickedBox" : "emptyBox");
                auto* radio = new QRadioButton(QStringLiteral("Time based"), parent);
                radio->setAutoExclusive(false);
                radio->setChecked(on);
                add(radio, on ? "chosenRadio" : "emptyRadio");
                // A drive card draws its own outline, as a radio button's ring.
                auto* drive = new CloudDriveCard(CloudProvider::dropbox, parent);
                drive->setAutoExclusive(false);
                drive->setChecked(on);
                add(drive, on ? "chosenDriveCard" : "driveCard");
            }
            auto* search = new SearchField(parent);
            search->field()->setPlaceholderText(QStringLiteral("Search activities"));
            add(search, "searchField");
            auto* segments = new SegmentedButtons(parent);
            segments->setTexts({QStringLiteral("All"), QStringLiteral("Successful"), QStringLiteral("Failed")});
            add(segments, "segmentedButtons");
            auto* chosen = new Card(parent);
            chosen->setSelected(true);
            chosen->setMinimumHeight(30);
            add(chosen, "chosenCard");
        }
        for (QWidget* control : controls) {
            control->setStyle(c.style);
            for (QWidget* inner : control->findChildren<QWidget*>())
                inner->setStyle(c.style);
        }
        panel.show();
        processPendingEvents();
        const QStringList outlines = contrastProblems(&panel).filter(QStringLiteral("outline"));
        if (c.outlined) {
            EXPECT_TRUE(outlines.isEmpty()) << outlines.join(QLatin1Char('\n')).toStdString();
        } else {
            // Fusion's fields and buttons fade into a card in the light
            // theme and into everything in the dark one.
            EXPECT_FALSE(outlines.filter(QStringLiteral("field")).isEmpty());
            EXPECT_FALSE(outlines.filter(QStringLiteral("button")).isEmpty());
        }
    }
}

} // namespace
