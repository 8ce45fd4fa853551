/*
 * Asks for a backup description and previews the file name it leads to, while the
 * DescriptionInputManager holds the text itself. Typing goes to the manager, whose change signal
 * comes back to refresh the preview and, after a short delay, scroll it to its end. Confirming and
 * cancelling leave the panel as signals. The constructor builds the widgets and then applies
 * fonts, texts and colours, which later changes of font, language or palette repeat. present()
 * places, shows and focuses the panel; dismiss() stops its timers, drops its connections and
 * closes it.
 */
#include "ui/common/DescriptionInputPanel.h"

#include "app/WindowOpening.h"
#include "platform/WindowStacking.h"
#include "store/LanguageManager.h"
#include "triggers/DescriptionInputManager.h"
#include "ui/common/DialogAccessible.h"
#include "ui/common/Fonts.h"
#include "ui/common/TintButton.h"
#include "ui/common/Tints.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFontDatabase>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace wisp {

namespace {

// The project card: a rounded blue-tinted box with a thin blue border.
class ProjectCard : public QWidget {
public:
    using QWidget::QWidget;
    // Set by applyTint(), first in the panel's constructor and again whenever the palette changes.
    QColor blue;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 1.5 px stroke reaches 0.75 px outside the rectangle, so an inset of at least 1 keeps
        // it whole.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
        QColor fill = blue;
        fill.setAlphaF(0.15);
        QColor stroke = blue;
        stroke.setAlphaF(0.4);
        p.setPen(QPen(stroke, 1.5));
        p.setBrush(fill);
        p.drawRoundedRect(r, 12, 12);
    }
};

// The preview's background: the control colour in a rectangle rounded at 6.
class PreviewBox : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Button));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        // Ended here because QLabel::paintEvent() opens a painter of its own, and a widget takes
        // only one at a time.
        p.end();
        QLabel::paintEvent(e);
    }
};

} // namespace

DescriptionInputPanel::DescriptionInputPanel(DescriptionInputManager& manager, QWidget* parent)
    : DescriptionInputWindow(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                                         | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_manager(manager)
{
    treatAsDialog("wisp::DescriptionInputPanel");
    setObjectName(QStringLiteral("DescriptionInputPanel"));
    // With this off, closing hides the panel and does not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(kWidth, kHeight);
    // The order matters: build() creates the widgets the other three work on, and applyTexts()
    // measures texts in the fonts that applyFonts() has set.
    build();
    applyFonts();
    applyTexts();
    applyTint();

    // Filled before the connection below exists, so the manager's own text is not sent back to it.
    m_field->setText(m_manager.descriptionText());
    connect(m_field, &QLineEdit::textChanged, &m_manager, &DescriptionInputManager::setDescriptionText);
    connect(m_field, &QLineEdit::returnPressed, this, &DescriptionInputPanel::confirmRequested);
    connect(m_confirm, &QPushButton::clicked, this, &DescriptionInputPanel::confirmRequested);
    connect(m_skip, &QPushButton::clicked, this, &DescriptionInputPanel::cancelRequested);
    connect(&m_manager, &DescriptionInputManager::descriptionTextChanged, this, [this](const QString& text) {
        // Text typed here returns through the manager unchanged. Setting it again would throw the
        // cursor to the end and clear the undo history, so only a text that differs is taken over.
        if (m_field->text() != text)
            m_field->setText(text);
        refreshPreview();
        // Starting a running timer begins its 100 ms anew, so during quick typing the preview
        // scrolls once, after the last change.
        m_scrollDelay->start();
    });
    connect(&m_manager, &DescriptionInputManager::projectNameChanged, this, [this] {
        applyTexts();
        refreshPreview();
    });
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        applyTexts();
    });

    // The handler connected above uses this timer only when its signal arrives, so nothing between
    // that connection and this line may change the description.
    m_scrollDelay = new QTimer(this);
    m_scrollDelay->setSingleShot(true);
    m_scrollDelay->setInterval(100);
    connect(m_scrollDelay, &QTimer::timeout, this, &DescriptionInputPanel::scrollPreviewToEnd);
    // The preview carries the time of day; keep it current while open.
    m_clockTick = new QTimer(this);
    m_clockTick->setInterval(1000);
    connect(m_clockTick, &QTimer::timeout, this, &DescriptionInputPanel::refreshPreview);
    m_clockTick->start();
    refreshPreview();
}

DescriptionInputPanel::~DescriptionInputPanel() = default;

// Creates and arranges the widgets only; their texts, fonts and colours are left to the apply
// methods.
void DescriptionInputPanel::build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(kMargin, 18, kMargin, 20);
    root->setSpacing(12);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    m_headerIcon = new QLabel(this);
    m_headerIcon->setAlignment(Qt::AlignCenter);
    header->addWidget(m_headerIcon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    m_subtitle = new QLabel(this);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);

    m_cardCaption = new QLabel(this);
    m_cardCaption->setAlignment(Qt::AlignCenter);
    auto* card = new ProjectCard(this);
    m_card = card;
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(20, 8, 20, 8);
    cardRow->setSpacing(8);
    m_cardIcon = new QLabel(card);
    m_cardName = new QLabel(card);
    // A project name may contain characters that look like markup; they are shown as they are.
    m_cardName->setTextFormat(Qt::PlainText);
    cardRow->addWidget(m_cardIcon);
    cardRow->addWidget(m_cardName, 1);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 1);
    // The card owns the effect from here on, and applyTint() finds it again through
    // graphicsEffect() to colour it.
    card->setGraphicsEffect(shadow);
    auto* cardBlock = new QVBoxLayout;
    cardBlock->setSpacing(4);
    cardBlock->addWidget(m_cardCaption);
    cardBlock->addWidget(card, 0, Qt::AlignHCenter);
    header->addLayout(cardBlock);
    root->addLayout(header);

    // Input.
    auto* input = new QVBoxLayout;
    input->setSpacing(6);
    m_fieldLabel = new QLabel(this);
    m_field = new QLineEdit(this);
    m_field->setClearButtonEnabled(false);
    m_help = new QLabel(this);
    m_help->setWordWrap(true);
    input->addWidget(m_fieldLabel);
    input->addWidget(m_field);
    input->addWidget(m_help);
    root->addLayout(input);

    // Preview (only while there is a description).
    m_previewSection = new QWidget(this);
    auto* preview = new QVBoxLayout(m_previewSection);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->setSpacing(6);
    m_previewTitle = new QLabel(m_previewSection);
    m_previewScroll = new QScrollArea(m_previewSection);
    m_previewScroll->setFrameShape(QFrame::NoFrame);
    m_previewScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_previewScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // refreshPreview() sizes the label itself, so a long name keeps its full width and can be
    // scrolled instead of being squeezed into the view.
    m_previewScroll->setWidgetResizable(false);
    m_previewScroll->setMaximumHeight(60);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    m_preview = new PreviewBox;
    m_preview->setObjectName(QStringLiteral("previewText"));
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_preview->setMargin(6);
    m_preview->setMinimumWidth(350);
    m_previewScroll->setWidget(m_preview);
    m_previewScroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scrollAnimation = new QPropertyAnimation(m_previewScroll->horizontalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(300);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    // Once scrolled to the end, the end stays in view when the name's width
    // settles; the user's own scrolling lets it go.
    QScrollBar* bar = m_previewScroll->horizontalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (!m_keepPreviewEnd)
            return;
        // A running animation is given the new end instead, since its next step would overwrite a
        // value set directly.
        if (m_scrollAnimation->state() == QAbstractAnimation::Running)
            m_scrollAnimation->setEndValue(maximum);
        else
            bar->setValue(maximum);
    });
    // setValue() and the animation do not emit actionTriggered(), so the code's own scrolling
    // leaves the flag alone.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_keepPreviewEnd = false; });
    preview->addWidget(m_previewTitle);
    preview->addWidget(m_previewScroll);
    root->addWidget(m_previewSection);

    root->addStretch(1);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_skip = new QPushButton(this);
    // Keeps Confirm the default button even while Skip has the focus.
    m_skip->setAutoDefault(false);
    // The accent button the other windows confirm with.
    m_confirm = new TintButton(QString(), Tint::Blue, TintButton::Look::Filled, this);
    m_confirm->setAutoDefault(false);
    m_confirm->setDefault(true);
    buttons->addWidget(m_skip);
    buttons->addStretch(1);
    buttons->addWidget(m_confirm);
    root->addLayout(buttons);

    // Focus given to the panel as a whole goes to the field.
    setFocusProxy(m_field);
}

void DescriptionInputPanel::applyFonts()
{
    using Fonts::Style;
    m_title->setFont(Fonts::font(Style::Title2, QFont::DemiBold));
    m_subtitle->setFont(Fonts::font(Style::Subheadline));
    m_cardCaption->setFont(Fonts::font(Style::Caption, QFont::Medium));
    m_cardName->setFont(Fonts::font(Style::Title3, QFont::DemiBold));
    m_fieldLabel->setFont(Fonts::font(Style::Headline));
    m_help->setFont(Fonts::font(Style::Caption));
    m_previewTitle->setFont(Fonts::font(Style::Subheadline, QFont::Medium));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font brings its own size, which is replaced so that the preview matches
    // the other caption texts.
    mono.setPixelSize(Fonts::pixelSize(Style::Caption));
    m_preview->setFont(mono);
}

// The heights depend on fonts and texts alike, so applyTexts() calls this last, and a font change
// has to run applyTexts() as well, as changeEvent() does.
void DescriptionInputPanel::fitHeights()
{
    // Wrapped texts keep the height of all their lines: the window has a
    // fixed size, so its layout would otherwise squeeze them.
    const int width = kWidth - kMargin * 2;
    for (QLabel* label : {m_subtitle, m_help})
        label->setMinimumHeight(label->heightForWidth(width));
    // The preview area is as tall as its one line and the scroll bar.
    const int bar = m_previewScroll->horizontalScrollBar()->sizeHint().height();
    // A label of 22 px with a 14 px bar gives 36; a sum above 60 is held at 60.
    m_previewScroll->setFixedHeight(qMin(60, m_preview->sizeHint().height() + bar));
}

// Runs again for a new project name, language or application font. The fonts must be in place by
// then, because the shortened name and the button widths are measured with them.
void DescriptionInputPanel::applyTexts()
{
    const QString name = m_manager.projectName();
    setWindowTitle(localized(QStringLiteral("description_input_title")) + QStringLiteral(" - ") + name);
    m_title->setText(localized(QStringLiteral("description_input_title")));
    m_subtitle->setText(localized(QStringLiteral("description_input_subtitle_simple")));
    m_cardCaption->setText(localized(QStringLiteral("description_input_current_project")));
    // Long names are cut with an ellipsis rather than widening the panel.
    const int room = kWidth - kMargin * 2 - 40 - 24;
    // The room is the panel's width less its margins, the card's side margins (20 + 20) and the
    // icon with its gap (16 + 8). The tooltip below keeps the full name within reach.
    m_cardName->setText(QFontMetrics(m_cardName->font()).elidedText(name, Qt::ElideMiddle, room));
    m_cardName->setToolTip(name);
    m_fieldLabel->setText(localized(QStringLiteral("description_input_label")));
    m_field->setAccessibleName(m_fieldLabel->text());
    m_field->setPlaceholderText(localized(QStringLiteral("description_input_placeholder")));
    m_help->setText(localized(QStringLiteral("description_input_help")));
    m_previewTitle->setText(localized(QStringLiteral("description_input_preview")));
    // A stop of Tab, to scroll a long name sideways from the keyboard.
    m_previewScroll->setAccessibleName(m_previewTitle->text());
    m_skip->setText(localized(QStringLiteral("description_input_skip")));
    m_confirm->setText(localized(QStringLiteral("description_input_confirm")));
    // Some room around the longer translations of the two buttons.
    for (QPushButton* button : {m_skip, m_confirm})
        button->setMinimumWidth(qMax(80, button->fontMetrics().horizontalAdvance(button->text()) + 32));
    fitHeights();
}

// Pixmaps and colours are worked out from the palette at the moment of the call and do not follow
// it, so each palette change has to come through here.
void DescriptionInputPanel::applyTint()
{
    const bool dark = isDarkPalette(palette());
    const QColor blue = tintColor(Tint::Blue, dark);
    const qreal dpr = devicePixelRatioF();
    m_headerIcon->setPixmap(Icons::pixmap(QStringLiteral("text.bubble.fill"), QSize(32, 32), blue, dpr));
    m_cardIcon->setPixmap(Icons::pixmap(QStringLiteral("folder.fill"), QSize(16, 16), blue, dpr));
    // The cast holds because build() puts a ProjectCard, and nothing else, in m_card.
    static_cast<ProjectCard*>(m_card)->blue = blue;
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(m_card->graphicsEffect())) {
        QColor c = blue;
        c.setAlphaF(0.2);
        shadow->setColor(c);
    }
    // The changed palette goes to the labels only. Set on the panel, it would send the panel a
    // PaletteChange, and changeEvent() would call this method again.
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    for (QLabel* label : {m_subtitle, m_cardCaption, m_help})
        label->setPalette(secondary);
    m_card->update();
}

// Called for each new description or project name and once a second by m_clockTick. It leaves the
// scrolling to others, so a tick does not pull the view away from where the user has moved it.
void DescriptionInputPanel::refreshPreview()
{
    const bool show = !m_manager.descriptionText().isEmpty();
    // Without a description the whole section goes, title included; the label keeps its old text
    // unseen.
    m_previewSection->setVisible(show);
    if (!show)
        return;
    m_preview->setText(m_manager.previewFileName());
    m_preview->adjustSize();
    // adjustSize() fits the label to the name; this widens it to fill the view. In a view of 380
    // px a label of 350 becomes 380, while one of 600 stays 600 and scrolls.
    m_preview->resize(qMax(m_preview->width(), m_previewScroll->viewport()->width()), m_preview->height());
}

void DescriptionInputPanel::scrollPreviewToEnd()
{
    if (!m_previewSection->isVisible())
        return;
    QScrollBar* bar = m_previewScroll->horizontalScrollBar();
    // Set before the scroll starts, so that a range change on the way moves its end along.
    m_keepPreviewEnd = true;
    // A scroll still under way is stopped and begun again from where the bar stands, so it goes on
    // without a jump.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(bar->maximum());
    m_scrollAnimation->start();
}

// May be called again while the panel is open: it then keeps its place, is raised and takes the
// focus. The opener is looked up only while there is none.
void DescriptionInputPanel::present()
{
    // Asked for from one of our windows (a back-up button): it belongs to that
    // window, above it. From a hot key pressed in another program: on its own.
    if (!m_opener) {
        // Remembered because dismiss() gives the keyboard back to this window.
        m_opener = stacking::keyboardWindow();
        stacking::placeAbove(this, m_opener);
    }
    // In the middle of the work area under the pointer, placed once, frame
    // and all, before it maps.
    if (!isVisible()) {
        const QMargins frame = opening::frameBeforeMap(this);
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        opening::placeFrameAt(this, opening::centredOver(this, frame, QRect(), screen));
    }
    show();
    raise();
    activateWindow();
    m_field->setFocus(Qt::OtherFocusReason);
    // Puts the cursor behind a pre-filled description without selecting it, so typing adds to the
    // text and does not replace it.
    m_field->end(false);
    // Once the window manager has mapped the window, ask for the focus again.
    QTimer::singleShot(100, this, [this] {
        // Runs only while the panel exists, as the timer has it as its context object.
        raise();
        activateWindow();
        m_field->setFocus(Qt::OtherFocusReason);
        // A pre-filled description shows the end of its name too.
        scrollPreviewToEnd();
    });
}

void DescriptionInputPanel::dismiss()
{
    // Set first, because close() below leads to closeEvent(), which would otherwise take it for
    // the close box and emit cancelRequested().
    m_dismissing = true;
    // Each tick reads m_manager through refreshPreview(), so the ticks must end before the manager
    // may go.
    m_clockTick->stop();
    m_scrollDelay->stop();
    // A dismissed panel waits for its deletion: it follows nothing any more,
    // and may outlive the manager it showed.
    QObject::disconnect(&m_manager, nullptr, this, nullptr);
    QObject::disconnect(&LanguageManager::shared(), nullptr, this, nullptr);
    close();
    // Comes after close(), when the panel has given up its place on screen and the opener can take
    // the keyboard.
    stacking::returnKeyboard(m_opener);
}

void DescriptionInputPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // Escape only asks for the cancel; the panel stays open until it is dismissed.
        emit cancelRequested();
        return;
    }
    // QWidget's handler does nothing with Return here, so Return in the field confirms once,
    // through returnPressed.
    QWidget::keyPressEvent(event);
}

void DescriptionInputPanel::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The close box cancels; the manager's own close does not.
    if (!m_dismissing) {
        // Set before the signal: a listener that answers with dismiss() causes a second close
        // event, which must not cancel again.
        m_dismissing = true;
        emit cancelRequested();
    }
}

void DescriptionInputPanel::changeEvent(QEvent* event)
{
    // Colours come from the palette alone, so they may be renewed even after dismissal.
    if (event->type() == QEvent::PaletteChange)
        applyTint();
    // applyTexts() reads the manager, which a dismissed panel may outlive, so fonts and texts are
    // then left as they are.
    if (event->type() == QEvent::ApplicationFontChange && !m_dismissing) {
        applyFonts();
        applyTexts();
    }
    QWidget::changeEvent(event);
}

void DescriptionInputPanel::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    QWidget::paintEvent(event);
}

} // namespace wisp
