// label: projects_view
// The views kit's widgets: what each one shows and how it behaves, and a
// gallery of all of them grabbed in every look.
#include "ui/common/BusyIndicator.h"
#include "ui/common/Card.h"
#include "ui/common/EmptyState.h"
#include "ui/common/EncryptedBadge.h"
#include "ui/common/Pill.h"
#include "ui/common/ScrollPage.h"
#include "ui/common/SearchField.h"
#include "ui/common/SegmentedButtons.h"
#include "ui/common/TabHeader.h"
#include "ui/common/Ticker.h"
#include "ui/common/TintButton.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/VersionPill.h"

#include "app/ThemeManager.h"
#include "platform/ColorScheme.h"
#include "store/LanguageManager.h"

#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Builds each widget on its own, drives it through show, hide, resize and its setters, and judges
// it by its getters or by pixels of a grab. Tests that compare colours first tie the shared
// ThemeManager to a fixed light desktop and reset it at the end, because that desktop is a local
// object. Changes that arrive through the event loop are waited for, not read at once. The second
// half hands deliberately broken widgets to the screenshot check, then grabs one page holding the
// widgets together and draws each symbol in both tints.
TEST(KitWidgets, APillElidesAndKeepsItsWholeTextAsTooltip)
{
    Pill pill("before the big refactor of the login page", Tint::Blue);
    pill.show();
    pill.resize(pill.sizeHint());
    EXPECT_FALSE(pill.isElided());
    // Twenty pixels over the minimum is still too narrow for this sentence, so the pill has to
    // shorten it. The height stays at the hint, which leaves the width as the one thing that
    // changes.
    pill.resize(pill.minimumSizeHint().width() + 20, pill.sizeHint().height());
    EXPECT_TRUE(pill.isElided());
    EXPECT_EQ(pill.toolTip(), "before the big refactor of the login page");
    EXPECT_EQ(pill.accessibleName(), pill.text());
    EXPECT_LT(pill.minimumSizeHint().width(), pill.sizeHint().width());

    EXPECT_EQ(VersionPill("1.2").text(), "v 1.2");
    EXPECT_EQ(EncryptedBadge().text(), "Encrypted");
}

TEST(KitWidgets, ATintedIconFollowsTheTheme)
{
    // A fixed scheme keeps the light or dark setting of the machine running the test out of the
    // result.
    FixedColorScheme desktop(ColorSchemeSource::Scheme::Light);
    ThemeManager::resetForTesting(&desktop);
    ThemeManager::shared().setCurrentTheme(ThemeMode::Light);
    TintedIcon icon("lock.fill", Tint::Orange, 16);
    icon.show();
    EXPECT_EQ(icon.color(), tintColor(Tint::Orange, false));
    ThemeManager::shared().setCurrentTheme(ThemeMode::Dark);
    // The new colour may arrive only once events have run, so it is waited for. This is an ASSERT
    // because the pixel check below makes sense only when the icon has turned dark.
    ASSERT_TRUE(waitUntil([&] { return icon.color() == tintColor(Tint::Orange, true); }));
    const QImage drawn = icon.grab().toImage();
    // The pixel at (8, 12) is on the middle axis of the 16 px icon and in its lower half, where
    // the lock's body is solid and not an edge blended with the ground. The coordinates count
    // image pixels, so they fit a grab at a scale of 1. rgb() leaves the alpha out of the
    // comparison.
    EXPECT_EQ(drawn.pixelColor(8, 12).rgb(), tintColor(Tint::Orange, true).rgb());
    ThemeManager::resetForTesting();
}

TEST(KitWidgets, ABusyButtonSpinsInPlaceOfItsSymbol)
{
    TintButton button("Back Up", Tint::Blue);
    button.setSymbol("bolt.fill");
    // isVisible() is true for a child only when its parents are shown too, so without this the
    // indicator would count as hidden whether the button is busy or not.
    button.show();
    EXPECT_FALSE(button.busyIndicator()->isVisible());
    const QSize idle = button.sizeHint();
    button.setBusy(true);
    EXPECT_TRUE(button.busyIndicator()->isVisible());
    EXPECT_TRUE(button.busyIndicator()->isSpinning());
    EXPECT_EQ(button.sizeHint(), idle); // the label does not jump
    button.setBusy(false);
    EXPECT_FALSE(button.busyIndicator()->isVisible());
    // Checked apart from visibility, since an indicator could be hidden while its animation goes
    // on running.
    EXPECT_FALSE(button.busyIndicator()->isSpinning());
}

TEST(KitWidgets, ATickerRunsOnlyWhileItsWidgetIsVisible)
{
    QWidget widget;
    int ticks = 0;
    // The callback writes to a local by reference. The counter and the widget are declared before
    // the ticker, so they are destroyed after it.
    Ticker ticker(&widget, 20, [&] { ++ticks; });
    EXPECT_FALSE(ticker.isRunning());
    widget.show();
    EXPECT_TRUE(ticker.isRunning());
    EXPECT_EQ(ticks, 1); // fresh at once on showing
    // The tick on showing is the first, so three ticks mean at least two came from the 20 ms
    // period. The test is for three or more because several may pass between two looks at the
    // counter.
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    widget.hide();
    EXPECT_FALSE(ticker.isRunning());
    const int hidden = ticks;
    spinEventLoop(80); // several periods: no tick may come
    EXPECT_EQ(ticks, hidden);

    // A label inside a window: the window closing (the popover) stops it.
    QWidget window;
    auto* label = new QLabel(&window);
    // The callback is empty because only the running state matters here. The label is never shown
    // or hidden itself: it follows its window, and the ticker has to notice that.
    Ticker inner(label, 20, [] {});
    window.show();
    EXPECT_TRUE(inner.isRunning());
    window.hide();
    EXPECT_FALSE(inner.isRunning());
    window.show();
    EXPECT_TRUE(inner.isRunning());
}

TEST(KitWidgets, AScrollPageIsBackAtItsTopEachTimeItShows)
{
    ScrollPage page;
    // Forty labels are far taller than the 200 px page, which gives the scroll bar a range to move
    // in.
    for (int i = 0; i < 40; ++i)
        page.column()->addWidget(new QLabel(QString("line %1").arg(i)));
    page.resize(300, 200);
    page.show();
    // The range of the scroll bar comes from the layout. Before that has run the maximum may still
    // be 0, and the jump to the end would go nowhere.
    processPendingEvents(); // the layout
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    // Without this guard a page that never scrolled would pass the last check, as its value would
    // be 0 from the start.
    ASSERT_GT(page.verticalScrollBar()->value(), 0);
    page.hide();
    page.show();
    EXPECT_GT(page.verticalScrollBar()->value(), 0); // glides after a short wait
    // The limit has to cover both the wait before the glide and the glide itself.
    ASSERT_TRUE(waitUntil([&] { return page.verticalScrollBar()->value() == 0; }, 2000));
}

TEST(KitWidgets, ACardOutlinesOnHoverAndWhenSelected)
{
    FixedColorScheme desktop(ColorSchemeSource::Scheme::Light);
    ThemeManager::resetForTesting(&desktop);
    ThemeManager::shared().setCurrentTheme(ThemeMode::Light);
    Card card;
    card.resize(120, 60);
    card.show();
    // The card is 120 x 60, so (60, 0) is the middle of its top edge, clear of the corners, and
    // (60, 30) further down is its centre. This resting colour is what the card must return to
    // once it is deselected.
    const QColor plainBorder = card.grab().toImage().pixelColor(60, 0);
    card.setSelected(true);
    const QImage selected = card.grab().toImage();
    EXPECT_EQ(selected.pixelColor(60, 0).rgb(), tintColor(Tint::Blue, false).rgb());
    EXPECT_NE(selected.pixelColor(60, 30), card.palette().color(QPalette::Base)); // blue tint inside
    card.setSelected(false);
    EXPECT_EQ(card.grab().toImage().pixelColor(60, 0), plainBorder);
    ThemeManager::resetForTesting();
}

TEST(KitWidgets, ASearchFieldIsFramedAsAFieldAndRingedWhileItHasTheKeyboard)
{
    FixedColorScheme desktop(ColorSchemeSource::Scheme::Light);
    ThemeManager::resetForTesting(&desktop);
    ThemeManager::shared().setCurrentTheme(ThemeMode::Light);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* elsewhere = new QPushButton("Elsewhere", &window); // has the keyboard first
    column->addWidget(elsewhere);
    auto* search = new SearchField(&window);
    column->addWidget(search);
    auto* plain = new QLineEdit(&window);
    column->addWidget(plain);
    window.show();
    // A widget gets the keyboard focus only in the active window, so without this the wait for the
    // field's focus below could run out.
    window.activateWindow();
    elsewhere->setFocus();
    // Lets the layout and the focus settle, so that the widths used to find the middle of each
    // frame are final and neither field compared has the keyboard.
    processPendingEvents();
    // Its frame where a plain field has its own, in the same colour.
    const auto frameColour = [](QWidget* widget) { return widget->grab().toImage().pixelColor(widget->width() / 2, 0); };
    EXPECT_EQ(frameColour(search), frameColour(plain));
    const QColor resting = frameColour(search);
    search->setFocus(); // to its text field
    // The search field passes the focus on to the line edit inside it, so the inner field is the
    // one to ask.
    ASSERT_TRUE(waitUntil([&] { return search->field()->hasFocus(); }, 2000));
    processPendingEvents();
    EXPECT_NE(frameColour(search), resting);
    // Only the hue is compared, so the ring may be paler or darker than the highlight. A ring of
    // hue 205 against a highlight of 211 differs by 6 and passes; one of 190 differs by 21 and
    // fails.
    EXPECT_LT(std::abs(frameColour(search).hue() - window.palette().color(QPalette::Highlight).hue()), 10);
    ThemeManager::resetForTesting();
}

// The widget the screenshot check looks at (the failure macros take no locals).
QWidget* g_checked = nullptr;

// Each case puts one fault into a window of its own and names a piece of the message it must
// raise. EXPECT_NONFATAL_FAILURE wants exactly one failure containing that piece, so a case must
// not trip a second rule by accident; the extra label, sizes and focus policy in some cases are
// there for that.
TEST(ScreenshotCheck, CatchesRawKeysClippedTextsAndMissingGlyphs)
{
    const struct {
        const char* label;
        // Gets the window and returns the widget that the loop adds to its column. The window
        // already has its layout by then, which the clipped combo box relies on when it adds a
        // label through p->layout().
        std::function<QWidget*(QWidget*)> add;
        const char* failure;
    } cases[] = {
        {"raw key", [](QWidget* p) { return new QLabel("project_backup", p); }, "raw key"},
        {"clipped label",
         [](QWidget* p) {
             auto* label = new QLabel("A label far too long for its width", p);
             label->setFixedWidth(40);
             return label;
         },
         "clipped"},
        {"clipped button",
         [](QWidget* p) {
             auto* button = new QPushButton("A button far too long", p);
             button->setFixedWidth(40);
             return button;
         },
         "clipped"},
        {"clipped combo box",
         [](QWidget* p) {
             auto* combo = new QComboBox(p);
             combo->addItem("An entry far too long for the box");
             combo->setFixedWidth(60);
             auto* label = new QLabel("Sort", p);
             // The buddy gives the combo box its name. Without it the rule about menus no label
             // names, tested by the next case, would apply here as well.
             label->setBuddy(combo);
             p->layout()->addWidget(label);
             return combo;
         },
         "clipped"},
        {"combo box no label names",
         [](QWidget* p) {
             auto* combo = new QComboBox(p);
             combo->addItem("Newest");
             return combo;
         },
         "a menu no label names"},
        {"missing glyph", [](QWidget* p) { return new QLabel(QString::fromUtf8("Box \uE000"), p); }, "no font draws"},
        {"button pushed out of its window",
         [](QWidget* p) {
             // What a long name beside it does to a row's button.
             auto* row = new QWidget(p);
             row->setFixedSize(120, 40);
             auto* button = new QPushButton("Restore", row);
             // The row is 120 px wide and the button starts at 100, so 20 px of it are inside and
             // the rest is past the edge.
             button->setGeometry(100, 4, button->sizeHint().width(), 30);
             return row;
         },
         "lies outside"},
        {"button cut by its scroll area's viewport",
         [](QWidget* p) {
             // Inside the window and inside the content, but the area shows
             // only its left part and cannot scroll sideways.
             auto* area = new QScrollArea(p);
             area->setFocusPolicy(Qt::NoFocus); // Tab goes to its button
             area->setWidgetResizable(true);
             area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             area->setFixedSize(200, 80);
             auto* body = new QWidget;
             // The content is at least 400 px wide in an area of 200, and the stretch below pushes
             // the button to the content's right end, beyond what the viewport shows.
             body->setMinimumWidth(400);
             auto* row = new QHBoxLayout(body);
             row->addStretch(1);
             row->addWidget(new QPushButton("Restore", body));
             area->setWidget(body);
             // Keeps the window wider than the content, so that the button is cut by the viewport
             // alone and not by the window's edge.
             p->setMinimumWidth(500);
             return area;
         },
         "the visible rectangle of the viewport"},
        {"a stop of Tab with no name",
         [](QWidget* p) {
             // A button with an icon alone and nothing to say what it does.
             auto* button = new QPushButton(p);
             // The pixmap is never filled and its look does not matter. What counts is a button
             // with an icon but no text, tooltip or accessible name.
             button->setIcon(QIcon(QPixmap(16, 16)));
             return button;
         },
         "a stop of Tab with no name"},
    };
    for (const auto& c : cases) {
        QWidget root;
        auto* column = new QVBoxLayout(&root);
        column->addWidget(c.add(&root));
        root.show();
        processPendingEvents(); // the layout
        g_checked = &root;
        SCOPED_TRACE(c.label);
        EXPECT_NONFATAL_FAILURE(expectNoRawKeysOrClipping(g_checked, "check"), c.failure);
    }
    // The last window was destroyed with its round of the loop, so the pointer must not be kept.
    g_checked = nullptr;
}

// Every kit widget together, as a view would use them.
QWidget* gallery()
{
    // The page has no parent, so it belongs to whoever calls this. Its texts are looked up while
    // it is built and do not follow a later change of language by themselves.
    auto* page = new QWidget;
    page->setObjectName("kitGallery");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 12);
    auto* header = new TabHeader("folder.badge.gearshape", localized("tab_projects"), localized("app_subtitle"), page);
    header->setCounter(0, "4", localized("tab_projects"), Tint::Blue);
    header->setCounter(1, "2", localized("cloud_sync_synced"), Tint::Green);
    column->addWidget(header);

    auto* card = new Card(page);
    card->setHoverOutline(true);
    auto* cardColumn = new QVBoxLayout(card);
    auto* topRow = new QHBoxLayout;
    topRow->addWidget(new TintedIcon("folder.fill", Tint::Blue, 18, card));
    topRow->addWidget(new QLabel("Shop", card));
    topRow->addWidget(new VersionPill("2.1", card));
    topRow->addWidget(new EncryptedBadge(card));
    auto* age = new Pill(localized("time_just_now"), Tint::Blue, card);
    age->setSecondaryText(true);
    age->setPadding(8, 2);
    topRow->addWidget(age);
    auto* status = new Pill(localized("cloud_sync_synced"), Tint::Green, card);
    status->setSymbol("checkmark.circle.fill");
    topRow->addWidget(status);
    topRow->addStretch(1);
    cardColumn->addLayout(topRow);
    auto* buttons = new QHBoxLayout;
    auto* backUp = new TintButton(localized("project_backup"), Tint::Blue, TintButton::Look::Filled, card);
    backUp->setSymbol("bolt.fill");
    // The same button as the one before it but busy, so that a difference in width between the two
    // shows up side by side.
    auto* busy = new TintButton(localized("project_backup"), Tint::Blue, TintButton::Look::Filled, card);
    busy->setSymbol("bolt.fill");
    busy->setBusy(true);
    auto* soft = new TintButton(localized("rollback_status_completed"), Tint::Orange, TintButton::Look::Soft, card);
    soft->setSymbol("arrow.clockwise");
    buttons->addWidget(backUp);
    buttons->addWidget(busy);
    buttons->addWidget(soft);
    buttons->addStretch(1);
    cardColumn->addLayout(buttons);
    auto* search = new SearchField(card);
    search->field()->setPlaceholderText(localized("search_activities_placeholder"));
    search->field()->setAccessibleName(localized("search_activities_placeholder"));
    cardColumn->addWidget(search);
    auto* segments = new SegmentedButtons(card);
    segments->setTexts({localized("all_status"), localized("success_status"), localized("backup_failed")});
    // The alignment keeps the buttons at their own width; without it the column could stretch them
    // across the card.
    cardColumn->addWidget(segments, 0, Qt::AlignLeft);
    column->addWidget(card);

    auto* selected = new Card(page);
    selected->setSelected(true);
    auto* selectedRow = new QHBoxLayout(selected);
    const QStringList symbols = {"checkmark.circle.fill", "xmark.circle.fill", "circle", "lock.fill", "doc", "trash",
                                 "plus", "arrow.clockwise", "exclamationmark.triangle.fill", "clock.arrow.circlepath",
                                 "clock.badge.xmark", "folder.badge.plus", "pause.circle.fill", "bolt.fill", "pencil",
                                 "doc.text.below.ecg", "line.3.horizontal.decrease.circle"};
    const Tint tints[] = {Tint::Blue, Tint::Green, Tint::Orange, Tint::Red, Tint::Purple};
    // The five tints repeat along the row: symbols 0, 5, 10 and 15 are blue, and the last one, 16,
    // is green.
    for (int i = 0; i < symbols.size(); ++i)
        selectedRow->addWidget(new TintedIcon(symbols[i], tints[i % 5], 22, selected));
    selectedRow->addStretch(1);
    column->addWidget(selected);

    auto* empty = new EmptyState("folder.badge.plus", localized("tab_projects"), localized("app_subtitle"), page);
    empty->addButton(localized("tray_open"));
    column->addWidget(empty);
    return page;
}

TEST(KitWidgets, GalleryInEveryLook)
{
    // Passes the function and not a finished page, so that a page can be built whenever one is
    // needed.
    grabInLooks("kit-gallery", gallery);
}

TEST(KitWidgets, EverySymbolExistsAndIsDrawnInItsTint)
{
    const QStringList symbols = {"checkmark.circle.fill", "xmark.circle.fill", "circle", "lock.fill", "doc", "trash",
                                 "plus", "arrow.clockwise", "exclamationmark.triangle.fill", "clock.arrow.circlepath",
                                 "clock.badge.xmark", "folder.badge.plus", "pause.circle.fill", "bolt.fill", "pencil",
                                 "doc.text.below.ecg", "line.3.horizontal.decrease.circle"};
    // Each symbol has a cell of 56 px, 48 for the drawing and 8 for the gap, so 17 symbols make a
    // sheet of 17 * 56 + 8 = 960 px. The upper 64 px are the light ground and the lower 64 the
    // dark one.
    QImage sheet(symbols.size() * 56 + 8, 128, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.fillRect(QRect(0, 64, sheet.width(), 64), QColor(0x1F1F21));
    for (int i = 0; i < symbols.size(); ++i) {
        // Stops at the first missing symbol and names it, since the checks after it would have
        // nothing to look at.
        ASSERT_FALSE(Icons::path(symbols[i]).isEmpty()) << symbols[i].toStdString();
        const QPixmap light = Icons::pixmap(symbols[i], QSize(48, 48), tintColor(Tint::Blue, false));
        // Something is drawn, and only in the tint.
        const QImage image = light.toImage();
        // Counts fully opaque pixels only. Those on a smoothed edge are partly transparent, and
        // their colour can be off by rounding.
        int inked = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                if (image.pixelColor(x, y).alpha() == 255) {
                    ++inked;
                    EXPECT_EQ(image.pixelColor(x, y).rgb(), tintColor(Tint::Blue, false).rgb()) << symbols[i].toStdString();
                }
        // A low bar out of 48 * 48 = 2304 pixels, so that thin outlines pass too while an empty
        // drawing fails.
        EXPECT_GT(inked, 40) << symbols[i].toStdString();
        p.drawPixmap(8 + i * 56, 8, light);
        p.drawPixmap(8 + i * 56, 72, Icons::pixmap(symbols[i], QSize(48, 48), tintColor(Tint::Blue, true)));
    }
    // Painting has to be finished before the sheet is written out.
    p.end();
    EXPECT_TRUE(sheet.save(screenshotDir() + "/kit-icons.png"));
}

} // namespace
