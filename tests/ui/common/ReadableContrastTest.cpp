// label: polish
// Readable in both themes: the screenshot check's contrast rule on small
// fixtures, the palettes' text colours on their grounds, the tinted buttons
// in every look and state, and the outline of radio buttons, check boxes,
// fields, menus and buttons.
#include "app/AppStyle.h"
#include "app/ThemeManager.h"
#include "ui/common/Card.h"
#include "ui/common/Fonts.h"
#include "ui/common/TintButton.h"
#include "ui/common/Tints.h"

#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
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
        if (!problems.isEmpty())
            EXPECT_TRUE(problems.first().startsWith(QStringLiteral("fixtureLabel"))) << problems.first().toStdString();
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

// The ring of an unchecked radio button and the box of an unchecked check
// box stand out from the window and from a card (3:1), light and dark.
TEST(AppStyle, IndicatorOutlinesStandOutInBothThemes)
{
    AppStyle style;
    const Looks looks;
    for (const QPalette* palette : {&looks.light, &looks.dark}) {
        for (QPalette::ColorRole ground : {QPalette::Window, QPalette::Base}) {
            QWidget panel;
            panel.setStyle(&style);
            QPalette p = *palette;
            p.setColor(QPalette::Window, palette->color(ground));
            panel.setPalette(p);
            panel.setAutoFillBackground(true);
            auto* column = new QVBoxLayout(&panel);
            auto* radio = new QRadioButton(QStringLiteral("Time based"), &panel);
            auto* box = new QCheckBox(QStringLiteral("Sync on backup"), &panel);
            radio->setStyle(&style);
            box->setStyle(&style);
            column->addWidget(radio);
            column->addWidget(box);
            panel.show();
            processPendingEvents();
            const QImage picture = panel.grab().toImage();
            for (QAbstractButton* button : {static_cast<QAbstractButton*>(radio), static_cast<QAbstractButton*>(box)}) {
                QStyleOptionButton option;
                option.initFrom(button);
                const QRect indicator = style.subElementRect(
                    button == radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
                // The indicator with a margin of the ground around it.
                const QRect area = indicator.adjusted(-3, -3, 3, 3).translated(button->mapTo(&panel, QPoint()));
                const MeasuredContrast m = measureContrast(picture, area);
                EXPECT_GE(m.ratio, 3.0) << (palette == &looks.light ? "light " : "dark ")
                                        << button->text().toStdString() << ": " << m.ink.name().toStdString()
                                        << " on " << m.ground.name().toStdString();
            }
        }
    }
}

// Fields, menus, spin boxes, Qt's own buttons (the default one too) and
// ticked boxes, on the window and on a card: the screenshot check finds
// their outlines standing out 3:1 in both themes with our style, and too
// faint with Fusion's own (its window colour made darker).
TEST(AppStyle, ControlOutlinesStandOutInBothThemes)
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
            auto* field = new QLineEdit(QStringLiteral("6"), parent);
            field->setObjectName(QStringLiteral("field"));
            auto* menu = new QComboBox(parent);
            menu->setObjectName(QStringLiteral("menu"));
            menu->addItem(QStringLiteral("Every hour"));
            auto* spin = new QDoubleSpinBox(parent);
            spin->setObjectName(QStringLiteral("spinBox"));
            auto* button = new QPushButton(QStringLiteral("Test"), parent);
            button->setObjectName(QStringLiteral("button"));
            // Fusion outlines the default button in a shade of the highlight.
            auto* defaultButton = new QPushButton(QStringLiteral("Save"), parent);
            defaultButton->setObjectName(QStringLiteral("defaultButton"));
            defaultButton->setDefault(true);
            auto* ticked = new QCheckBox(QStringLiteral("Notify"), parent);
            ticked->setObjectName(QStringLiteral("tickedBox"));
            ticked->setChecked(true);
            for (QWidget* control : {static_cast<QWidget*>(field), static_cast<QWidget*>(menu),
                                     static_cast<QWidget*>(spin), static_cast<QWidget*>(button),
                                     static_cast<QWidget*>(defaultButton), static_cast<QWidget*>(ticked)}) {
                place->addWidget(control);
                controls << control;
            }
        }
        for (QWidget* control : controls) {
            control->setStyle(c.style);
            for (QWidget* inner : control->findChildren<QWidget*>())
                inner->setStyle(c.style);
        }
        panel.show();
        processPendingEvents();
        QStringList outlines = contrastProblems(&panel).filter(QStringLiteral("outline"));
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
