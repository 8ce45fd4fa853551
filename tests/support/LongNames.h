#pragma once

// Names far longer than any row or window has room for, and names in scripts
// that run the other way or need other fonts: what long-name tests show.
#include <QString>

namespace wisp::test {

inline const QString kLongName = QString(QStringLiteral("Long project name ")).repeated(13).left(230);
inline const QString kLongDescription = QString(QStringLiteral("a very long description ")).repeated(7).left(150);
inline const QString kChineseName = QString(QStringLiteral("非常长的项目名称")).repeated(12);
inline const QString kArabicName = QString(QStringLiteral("مشروع طويل جدا ")).repeated(10).trimmed();
inline const QString kHebrewName = QString(QStringLiteral("פרויקט ארוך מאוד ")).repeated(10).trimmed();

} // namespace wisp::test
