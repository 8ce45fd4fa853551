#include "support/ScreenshotCheck.h"

#include "ui/common/ElidedLabel.h"

#include "app/ThemeManager.h"
#include "platform/ColorScheme.h"
#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/Pill.h"

#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyleOptionComboBox>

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
            EXPECT_TRUE(widget->grab().save(dir + QLatin1Char('/') + name + QLatin1Char('-') + look + ".png"));
        }
    }
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
    Fonts::applyApplicationFont(QStringLiteral("en"));
    ThemeManager::resetForTesting();
}

} // namespace wisp::test
