#include "ui/common/DescriptionInputPanel.h"

#include "store/LanguageManager.h"
#include "triggers/DescriptionInputManager.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFontDatabase>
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
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace wisp {

namespace {

// A speech bubble with lines of text, and a folder: the panel's two symbols.
constexpr char kBubbleSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'>"
    "<path fill='#000' fill-rule='evenodd' d='M6 4h20a4 4 0 0 1 4 4v12a4 4 0 0 1-4 4H14l-7 6v-6H6a4 4 0 0 "
    "1-4-4V8a4 4 0 0 1 4-4zm3 6.5v2h14v-2zm0 5v2h10v-2z'/></svg>";
constexpr char kFolderSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'>"
    "<path fill='#000' d='M3 8a3 3 0 0 1 3-3h7l3 3h10a3 3 0 0 1 3 3v13a3 3 0 0 1-3 3H6a3 3 0 0 1-3-3z'/></svg>";

QPixmap tintedSymbol(const char* svg, int size, const QColor& colour, qreal dpr)
{
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer renderer{QByteArray(svg)};
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), colour);
    return pixmap;
}

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

QColor blueFor(const QPalette& palette) { return isDark(palette) ? QColor(0x5A, 0xA9, 0xFF) : QColor(0x1A, 0x66, 0xD9); }

QFont scaledFont(const QFont& base, qreal factor, QFont::Weight weight)
{
    QFont f = base;
    if (base.pointSizeF() > 0)
        f.setPointSizeF(base.pointSizeF() * factor);
    else
        f.setPixelSize(qRound(base.pixelSize() * factor));
    f.setWeight(weight);
    return f;
}

// The project card: a rounded blue-tinted box with a thin blue border.
class ProjectCard : public QWidget {
public:
    using QWidget::QWidget;
    QColor blue;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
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
        p.end();
        QLabel::paintEvent(e);
    }
};

} // namespace

DescriptionInputPanel::DescriptionInputPanel(DescriptionInputManager& manager, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
    , m_manager(manager)
{
    setObjectName(QStringLiteral("DescriptionInputPanel"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(kWidth, kHeight);
    build();
    applyTexts();
    applyTint();

    m_field->setText(m_manager.descriptionText());
    connect(m_field, &QLineEdit::textEdited, &m_manager, &DescriptionInputManager::setDescriptionText);
    connect(m_field, &QLineEdit::returnPressed, this, &DescriptionInputPanel::confirmRequested);
    connect(m_confirm, &QPushButton::clicked, this, &DescriptionInputPanel::confirmRequested);
    connect(m_skip, &QPushButton::clicked, this, &DescriptionInputPanel::cancelRequested);
    connect(&m_manager, &DescriptionInputManager::descriptionTextChanged, this, [this](const QString& text) {
        if (m_field->text() != text)
            m_field->setText(text);
        refreshPreview();
        m_scrollDelay->start();
    });
    connect(&m_manager, &DescriptionInputManager::projectNameChanged, this, [this] {
        applyTexts();
        refreshPreview();
    });
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        applyTexts();
    });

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

void DescriptionInputPanel::build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 18, 24, 20);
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
    m_title->setFont(scaledFont(font(), 1.3, QFont::DemiBold));
    m_subtitle = new QLabel(this);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(scaledFont(font(), 0.9, QFont::Normal));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);

    m_cardCaption = new QLabel(this);
    m_cardCaption->setAlignment(Qt::AlignCenter);
    m_cardCaption->setFont(scaledFont(font(), 0.8, QFont::Medium));
    auto* card = new ProjectCard(this);
    m_card = card;
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(20, 8, 20, 8);
    cardRow->setSpacing(8);
    m_cardIcon = new QLabel(card);
    m_cardName = new QLabel(card);
    m_cardName->setFont(scaledFont(font(), 1.15, QFont::DemiBold));
    m_cardName->setTextFormat(Qt::PlainText);
    cardRow->addWidget(m_cardIcon);
    cardRow->addWidget(m_cardName, 1);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 1);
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
    m_fieldLabel->setFont(scaledFont(font(), 1.0, QFont::Bold));
    m_field = new QLineEdit(this);
    m_field->setClearButtonEnabled(false);
    m_help = new QLabel(this);
    m_help->setWordWrap(true);
    m_help->setFont(scaledFont(font(), 0.8, QFont::Normal));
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
    m_previewTitle->setFont(scaledFont(font(), 0.9, QFont::Medium));
    m_previewScroll = new QScrollArea(m_previewSection);
    m_previewScroll->setFrameShape(QFrame::NoFrame);
    m_previewScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_previewScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_previewScroll->setWidgetResizable(false);
    m_previewScroll->setMaximumHeight(60);
    m_preview = new PreviewBox;
    m_preview->setObjectName(QStringLiteral("previewText"));
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(qMax<qreal>(7.0, font().pointSizeF() * 0.85));
    m_preview->setFont(mono);
    m_preview->setMargin(6);
    m_preview->setMinimumWidth(350);
    m_previewScroll->setWidget(m_preview);
    m_previewScroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scrollAnimation = new QPropertyAnimation(m_previewScroll->horizontalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(300);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    preview->addWidget(m_previewTitle);
    preview->addWidget(m_previewScroll);
    root->addWidget(m_previewSection);

    root->addStretch(1);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_skip = new QPushButton(this);
    m_skip->setAutoDefault(false);
    m_confirm = new QPushButton(this);
    m_confirm->setAutoDefault(false);
    m_confirm->setDefault(true);
    buttons->addWidget(m_skip);
    buttons->addStretch(1);
    buttons->addWidget(m_confirm);
    root->addLayout(buttons);

    setFocusProxy(m_field);
}

void DescriptionInputPanel::applyTexts()
{
    const QString name = m_manager.projectName();
    setWindowTitle(localized(QStringLiteral("description_input_title")) + QStringLiteral(" - ") + name);
    m_title->setText(localized(QStringLiteral("description_input_title")));
    m_subtitle->setText(localized(QStringLiteral("description_input_subtitle_simple")));
    m_cardCaption->setText(localized(QStringLiteral("description_input_current_project")));
    // Long names are cut with an ellipsis rather than widening the panel.
    const int room = kWidth - 48 - 40 - 24;
    m_cardName->setText(QFontMetrics(m_cardName->font()).elidedText(name, Qt::ElideMiddle, room));
    m_cardName->setToolTip(name);
    m_fieldLabel->setText(localized(QStringLiteral("description_input_label")));
    m_field->setPlaceholderText(localized(QStringLiteral("description_input_placeholder")));
    m_help->setText(localized(QStringLiteral("description_input_help")));
    m_previewTitle->setText(localized(QStringLiteral("description_input_preview")));
    m_skip->setText(localized(QStringLiteral("description_input_skip")));
    m_confirm->setText(localized(QStringLiteral("description_input_confirm")));
}

void DescriptionInputPanel::applyTint()
{
    const QColor blue = blueFor(palette());
    const qreal dpr = devicePixelRatioF();
    m_headerIcon->setPixmap(tintedSymbol(kBubbleSvg, 32, blue, dpr));
    m_cardIcon->setPixmap(tintedSymbol(kFolderSvg, 16, blue, dpr));
    static_cast<ProjectCard*>(m_card)->blue = blue;
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(m_card->graphicsEffect())) {
        QColor c = blue;
        c.setAlphaF(0.2);
        shadow->setColor(c);
    }
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    for (QLabel* label : {m_subtitle, m_cardCaption, m_help})
        label->setPalette(secondary);
    // The prominent button: filled with the accent colour.
    QPalette prominent = palette();
    prominent.setColor(QPalette::Button, blue);
    prominent.setColor(QPalette::ButtonText, isDark(palette()) ? QColor(0x10, 0x18, 0x28) : QColor(Qt::white));
    m_confirm->setPalette(prominent);
    m_card->update();
}

void DescriptionInputPanel::refreshPreview()
{
    const bool show = !m_manager.descriptionText().isEmpty();
    m_previewSection->setVisible(show);
    if (!show)
        return;
    m_preview->setText(m_manager.previewFileName());
    m_preview->adjustSize();
    m_preview->resize(qMax(m_preview->width(), m_previewScroll->viewport()->width()), m_preview->height());
}

void DescriptionInputPanel::scrollPreviewToEnd()
{
    if (!m_previewSection->isVisible())
        return;
    QScrollBar* bar = m_previewScroll->horizontalScrollBar();
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(bar->maximum());
    m_scrollAnimation->start();
}

void DescriptionInputPanel::present()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }
    show();
    raise();
    activateWindow();
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->end(false);
    // Once the window manager has mapped the window, ask for the focus again.
    QTimer::singleShot(100, this, [this] {
        raise();
        activateWindow();
        m_field->setFocus(Qt::OtherFocusReason);
    });
}

void DescriptionInputPanel::dismiss()
{
    m_dismissing = true;
    m_clockTick->stop();
    close();
}

void DescriptionInputPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit cancelRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DescriptionInputPanel::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The close box cancels; the manager's own close does not.
    if (!m_dismissing) {
        m_dismissing = true;
        emit cancelRequested();
    }
}

void DescriptionInputPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyTint();
    QWidget::changeEvent(event);
}

void DescriptionInputPanel::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    QWidget::paintEvent(event);
}

} // namespace wisp
