#include "support/ScreenshotCheck.h"

#include "ui/common/ElidedLabel.h"

#include "app/ThemeManager.h"
#include "platform/ColorScheme.h"
#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/Pill.h"
#include "ui/common/Tints.h"

#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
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

#include <algorithm>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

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
    if (qobject_cast<ElidedLabel*>(label)) {
        // Shortened with "…" to its width by design; the whole text must still be a real text.
        checkText(static_cast<ElidedLabel*>(label)->fullText(), label->font(), where);
    } else if (label->wordWrap()) {
        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
            << where.toStdString() << ": cut off below " << text.toStdString();
    } else {
        EXPECT_GE(label->width(), label->sizeHint().width()) << where.toStdString() << ": clipped " << text.toStdString();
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

MeasuredContrast measureRgb32(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> exact;
    QHash<QRgb, int> coarse;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = line[x] | 0xFF000000u;
            ++exact[pixel];
            ++coarse[pixel & 0xFFF0F0F0u];
        }
    }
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
    for (auto it = exact.cbegin(); it != exact.cend(); ++it) {
        if ((it.key() & 0xFFF0F0F0u) != groundBucket)
            continue;
        r += qRed(it.key()) * double(it.value());
        g += qGreen(it.key()) * double(it.value());
        b += qBlue(it.key()) * double(it.value());
        count += it.value();
    }
    MeasuredContrast m;
    if (count == 0)
        return m;
    m.ground = QColor(qRound(r / count), qRound(g / count), qRound(b / count));
    m.ink = m.ground;
    for (auto it = exact.cbegin(); it != exact.cend(); ++it) {
        if (it.value() < 3)
            continue;
        const double ratio = contrastRatio(QColor::fromRgb(it.key()), m.ground);
        if (ratio > m.ratio) {
            m.ratio = ratio;
            m.ink = QColor::fromRgb(it.key());
        }
    }
    return m;
}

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

// A control must lie inside every widget around it up to its window: one a
// long text pushed past the edge is cut off or out of reach. Below the fold
// of a scroll area is fine (scrolling reaches it); beside it only in an area
// made to scroll sideways (content of its own width, a scroll bar to reach
// it), never in one whose content is meant to fit its width.
void expectInsideWindow(QWidget* control, const QString& where)
{
    QWidget* window = control->window();
    const QRect rect(control->mapTo(window, QPoint(0, 0)), control->size());
    bool scrollsDown = false;
    bool scrollsAcross = false;
    for (QWidget* around = control->parentWidget(); around; around = around->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(around->parentWidget());
        if (area && area->viewport() == around) {
            scrollsDown = scrollsDown || area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            auto* scroll = qobject_cast<QScrollArea*>(area);
            scrollsAcross = scrollsAcross || (scroll && !scroll->widgetResizable() &&
                                              area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
        }
        const QRect room(around->mapTo(window, QPoint(0, 0)), around->size());
        const bool across = !scrollsAcross && (rect.left() < room.left() || rect.right() > room.right());
        const bool down = !scrollsDown && (rect.top() < room.top() || rect.bottom() > room.bottom());
        if (across || down) {
            ADD_FAILURE() << where.toStdString() << ": lies outside " << (around == window ? "its window" : "the widget around it")
                          << " (" << around->metaObject()->className() << " " << around->objectName().toStdString()
                          << "): x " << rect.left() << ".." << rect.right() << " y " << rect.top() << ".."
                          << rect.bottom() << " in x " << room.left() << ".." << room.right() << " y " << room.top()
                          << ".." << room.bottom();
            return;
        }
        if (around == window)
            return;
    }
}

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
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        const QString here = where + QStringLiteral(" (") + widget->objectName() + QLatin1Char(')');
        if (isControl(widget))
            expectInsideWindow(widget, here);
        if (auto* label = qobject_cast<QLabel*>(widget))
            checkLabel(label, here);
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
    // Drawn three times over: a stroke of small text is then several pixels
    // wide, and its core shows the ink itself rather than a blend of it with
    // the ground (at 1x a thin stroke rarely covers a whole pixel).
    constexpr int kScale = 3;
    QImage grab(root->size() * kScale, QImage::Format_RGB32);
    grab.setDevicePixelRatio(kScale);
    grab.fill(root->palette().color(root->backgroundRole()));
    root->render(&grab);
    grab.setDevicePixelRatio(1);
    QStringList problems;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible())
            continue;
        QRect area = textArea(widget);
        if (area.isEmpty())
            continue;
        // Only text that shows whole: a sliver at a scroll area's edge may
        // hold the ground but none of the ink.
        if ((area & widget->visibleRegion().boundingRect()) != area)
            continue;
        area.translate(widget->mapTo(root, QPoint(0, 0)));
        area = QRect(area.topLeft() * kScale, area.size() * kScale) & grab.rect();
        if (area.width() < 2 * kScale || area.height() < 2 * kScale)
            continue;
        const MeasuredContrast m = measureRgb32(grab, area);
        const double needed = !widget->isEnabled() || isLargeText(widget->font()) ? 3.0 : 4.5;
        if (m.ratio < needed) {
            problems << QStringLiteral("%1 \"%2\": %3 on %4 is %5:1, below %6:1")
                            .arg(widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                                : widget->objectName(),
                                 shownText(widget).left(40), m.ink.name(), m.ground.name(),
                                 QString::number(m.ratio, 'f', 2), QString::number(needed, 'f', 1));
        }
    }
    return problems;
}

void expectReadableContrast(QWidget* root, const QString& where)
{
    for (const QString& problem : contrastProblems(root))
        ADD_FAILURE() << where.toStdString() << ": hard to read: " << problem.toStdString();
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
