#include "support/ScreenshotCheck.h"

#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace wisp::test {

QString screenshotDir()
{
    QString dir = qEnvironmentVariable("WISP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = TestEnvironment::makeTempDir("screenshots");
    QDir().mkpath(dir);
    return dir;
}

namespace {

void checkText(const QString& text, const QFont& font, const QString& where)
{
    static const QRegularExpression rawKey(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)+$"));
    EXPECT_FALSE(rawKey.match(text).hasMatch()) << where.toStdString() << ": raw key " << text.toStdString();
    const QFontMetrics metrics(font);
    for (const QChar c : text) {
        if (c.isSpace() || c.isSurrogate() || c.category() == QChar::Other_Format)
            continue;
        EXPECT_TRUE(metrics.inFont(c)) << where.toStdString() << ": no glyph for U+" << QString::number(c.unicode(), 16).toStdString()
                                       << " in " << text.toStdString();
    }
}

} // namespace

void expectNoRawKeysOrClipping(QWidget* root, const QString& where)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        checkText(label->text(), label->font(), where);
        if (!label->wordWrap())
            EXPECT_GE(label->width(), label->sizeHint().width()) << where.toStdString() << ": clipped "
                                                                 << label->text().toStdString();
        else
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << where.toStdString() << ": clipped " << label->text().toStdString();
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        checkText(button->text(), button->font(), where);
        EXPECT_GE(button->width(), button->sizeHint().width())
            << where.toStdString() << ": clipped " << button->text().toStdString();
    }
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        if (!combo->isVisible())
            continue;
        for (int i = 0; i < combo->count(); ++i)
            checkText(combo->itemText(i), combo->font(), where);
        EXPECT_GE(combo->width(), combo->minimumSizeHint().width())
            << where.toStdString() << ": clipped " << combo->currentText().toStdString();
    }
}

} // namespace wisp::test
