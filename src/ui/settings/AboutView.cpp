#include "ui/settings/AboutView.h"

#include "app/ProductInfo.h"
#include "app/ThemeManager.h"
#include "store/LanguageManager.h"
#include "ui/common/Card.h"
#include "ui/common/Fonts.h"
#include "ui/common/ScrollPage.h"
#include "ui/common/SettingsCard.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/Tints.h"
#include "ui/settings/AboutModel.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace wisp {

namespace {

// The font is set after the label is made, so a secondary label takes the given style too. Word
// wrap lets a long translation grow in height instead of widening the window.
QLabel* centred(const QString& text, Fonts::Style style, QFont::Weight weight, bool secondary, QWidget* parent)
{
    auto* label = secondary ? SettingsCard::secondary(text, parent) : new QLabel(text, parent);
    label->setFont(Fonts::font(style, weight));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// A card of the window with its column: `margins` inside, `spacing` between
// rows. The window's three cards fit its 900 px in every language, with
// room for a feature line more: it shows them whole, with no scroll bar.
QVBoxLayout* panel(const char* name, int radius, const QMargins& margins, int spacing, QWidget* parent, Card** card)
{
    *card = new Card(parent);
    (*card)->setObjectName(QLatin1String(name));
    (*card)->setRadius(radius);
    // Passing the card to the layout installs it there, so the card owns it. The card goes back
    // through `card` because callers need it twice: as the parent of their widgets and as their
    // return value.
    auto* column = new QVBoxLayout(*card);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

} // namespace

AboutView::AboutView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutView"));
    setMinimumWidth(600);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    build();
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &AboutView::build);
    connect(&ThemeManager::shared(), &ThemeManager::themeApplied, this, &AboutView::build); // the link colour
}

void AboutView::build()
{
    // Null on the first build. Later, the old page is deleted once control is back in the event
    // loop, so a signal handler still running in one of its widgets does not lose its object; the
    // deletion also takes the page out of the layout.
    if (m_page)
        m_page->deleteLater();
    // Set here and not in the constructor, so it follows a language switch.
    setAccessibleName(localized(QStringLiteral("about")));
    m_page = new ScrollPage(this);
    m_page->setObjectName(QStringLiteral("aboutScroll"));
    QVBoxLayout* column = m_page->column();
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(16);
    column->addWidget(appInfo(m_page->body()));
    column->addWidget(features(m_page->body()));
    column->addWidget(copyright(m_page->body()));
    column->addStretch(1);
    layout()->addWidget(m_page);
}

QWidget* AboutView::appInfo(QWidget* parent)
{
    Card* card = nullptr;
    QVBoxLayout* column = panel("aboutAppInfo", 12, QMargins(20, 16, 20, 16), 12, parent, &card);
    auto* mark = new QLabel(card);
    mark->setObjectName(QStringLiteral("aboutBrandMark"));
    // The mark in its own colours, drawn sharp at the screen's density.
    const qreal ratio = devicePixelRatioF();
    mark->setPixmap(Icons::pixmap(QStringLiteral("BrandMark"), QSize(160, 160), std::nullopt, ratio));
    mark->setFixedSize(160, 160);
    // The label holds a picture and no text, so a screen reader needs this name.
    mark->setAccessibleName(localized(QStringLiteral("app_name")));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addWidget(centred(localized(QStringLiteral("app_name")), Fonts::Style::LargeTitle, QFont::Bold, false, card));
    auto* version = centred(AboutModel::versionText(product::shortVersion()), Fonts::Style::Title3, QFont::Normal,
                            true, card);
    version->setObjectName(QStringLiteral("aboutVersion"));
    column->addWidget(version);
    column->addWidget(centred(localized(QStringLiteral("about_tagline")), Fonts::Style::Body, QFont::Normal, true, card));
    return card;
}

QWidget* AboutView::features(QWidget* parent)
{
    Card* card = nullptr;
    QVBoxLayout* column = panel("aboutFeatures", 8, QMargins(20, 16, 20, 16), 12, parent, &card);
    column->addWidget(centred(localized(QStringLiteral("key_features")), Fonts::Style::Headline, QFont::DemiBold,
                              false, card));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(20);
    const auto [left, right] = AboutModel::columns(AboutModel::features());
    // Copying the two lists into the braces is cheap, since QList shares its data.
    for (const QList<AboutFeature>& list : {left, right}) {
        auto* rows = new QVBoxLayout;
        rows->setSpacing(8);
        for (const AboutFeature& feature : list) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* check = new TintedIcon(QStringLiteral("checkmark.circle.fill"), Tint::Green, 16, card);
            check->setContentsMargins(0, 2, 0, 0);
            // Top alignment keeps the check beside the title when the texts wrap over several
            // lines.
            row->addWidget(check, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* title = new QLabel(feature.title, card);
            title->setObjectName(QStringLiteral("aboutFeatureTitle"));
            title->setFont(Fonts::font(Fonts::Style::Body, QFont::Medium));
            title->setWordWrap(true);
            texts->addWidget(title);
            auto* subtitle = SettingsCard::secondary(feature.subtitle, card);
            subtitle->setFont(Fonts::font(Fonts::Style::Footnote));
            subtitle->setWordWrap(true);
            texts->addWidget(subtitle);
            row->addLayout(texts, 1);
            rows->addLayout(row);
        }
        // Takes up the spare height when the other column is taller, so the rows stay at the top
        // and keep their spacing.
        rows->addStretch(1);
        columns->addLayout(rows, 1);
    }
    column->addLayout(columns);
    return card;
}

QWidget* AboutView::copyright(QWidget* parent)
{
    Card* card = nullptr;
    QVBoxLayout* column = panel("aboutCopyright", 12, QMargins(24, 16, 24, 16), 12, parent, &card);
    column->addWidget(centred(localized(QStringLiteral("copyright")), Fonts::Style::Footnote, QFont::Normal, true, card));
    // A plain QFrame draws no border; the visible line is its background, 200 px by 1 px, filled
    // because autoFillBackground paints the palette's Window colour.
    auto* rule = new QFrame(card);
    rule->setFixedHeight(1);
    rule->setMaximumWidth(200);
    rule->setMinimumWidth(200);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    QColor ruleColour = palette.color(QPalette::PlaceholderText);
    ruleColour.setAlphaF(0.3);
    palette.setColor(QPalette::Window, ruleColour);
    rule->setPalette(palette);
    column->addWidget(rule, 0, Qt::AlignHCenter);

    auto* links = new QHBoxLayout;
    links->setSpacing(24);
    // This stretch and the one after the links share the spare width, which centres the three.
    links->addStretch(1);
    links->addWidget(link(localized(QStringLiteral("website")), AboutModel::websiteUrl(), "aboutWebsite", card));
    links->addWidget(link(localized(QStringLiteral("terms_of_service")), AboutModel::termsUrl(), "aboutTerms", card));
    links->addWidget(link(localized(QStringLiteral("privacy_policy")), AboutModel::privacyUrl(), "aboutPrivacy", card));
    links->addStretch(1);
    column->addLayout(links);

    auto* contact = new QVBoxLayout;
    contact->setSpacing(4);
    contact->addWidget(centred(localized(QStringLiteral("contact_us")), Fonts::Style::Caption, QFont::Medium, true, card));
    contact->addWidget(link(localized(QStringLiteral("support_email")), AboutModel::supportMailUrl(), "aboutSupport",
                            card),
                       0, Qt::AlignHCenter);
    column->addLayout(contact);
    return card;
}

QPushButton* AboutView::link(const QString& text, const QUrl& url, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Fonts::font(Fonts::Style::Footnote));
    button->setAccessibleName(text);
    button->setAccessibleDescription(url.toString());
    button->setToolTip(url.toString());
    // The colour is fixed in the style sheet text, so a new theme reaches the link through a
    // rebuild.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px; color: %1; }")
                              .arg(tintColor(Tint::Blue).name()));
    // `url` is captured by value: callers pass a temporary that is gone before a click can come.
    // openUrl() hands it to the desktop, so a mailto link goes to the mail program and a web link
    // to the browser.
    connect(button, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
    return button;
}

} // namespace wisp
