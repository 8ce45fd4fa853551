#pragma once

// Names far longer than any row or window has room for, and names in scripts
// that run the other way or need other fonts: what long-name tests show.
#include <QString>
#include <QStringList>

namespace wisp::test {

inline const QString kLongName = QString(QStringLiteral("Long project name ")).repeated(13).left(230);
inline const QString kLongDescription = QString(QStringLiteral("a very long description ")).repeated(7).left(150);
inline const QString kChineseName = QString(QStringLiteral("非常长的项目名称")).repeated(12);
inline const QString kArabicName = QString(QStringLiteral("مشروع طويل جدا ")).repeated(10).trimmed();
inline const QString kHebrewName = QString(QStringLiteral("פרויקט ארוך מאוד ")).repeated(10).trimmed();

// `text` over and over, as many of its characters as fit in `bytes` with
// `suffix`, then the suffix.
inline QString longestNameOf(const QString& text, int bytes, const QString& suffix = QString())
{
    QString name;
    for (qsizetype i = 0; (name + text.at(i % text.size()) + suffix).toUtf8().size() <= bytes; ++i)
        name += text.at(i % text.size());
    return name + suffix;
}

// Entry paths an archive can hold, every name in them as long as a file name
// gets (255 bytes or just under) and in folders: the widest Latin letters,
// Japanese (three bytes a character), Cyrillic (two), and a path of eight
// such folders. What a failure that names its entry may name.
inline const QString kWideEntryPath = QStringLiteral("Wide-Folder-Name-Level-One/Wide-Folder-Name-Level-Two/"
                                                     "Wide-Folder-Name-Level-Three/")
    + longestNameOf(QStringLiteral("W"), 255, QStringLiteral(".txt"));
inline const QString kJapaneseEntryPath = QStringLiteral("資料/設計書/")
    + longestNameOf(QStringLiteral("日本語の長いファイル名"), 250, QStringLiteral(".txt"));
inline const QString kCyrillicEntryPath = QStringLiteral("Документы/")
    + longestNameOf(QStringLiteral("Очень длинное имя файла "), 255, QStringLiteral(".txt"));
inline const QString kDeepEntryPath = QStringList(8, longestNameOf(QStringLiteral("Folder "), 255)).join(QLatin1Char('/'))
    + QLatin1Char('/') + longestNameOf(QStringLiteral("x"), 255);

} // namespace wisp::test
