#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

namespace wisp::Fonts {

// The text styles of the views, sized in logical pixels like the rest of the
// layout (the macOS point sizes they come from).
enum class Style { LargeTitle, Title, Title2, Title3, Headline, Body, Callout, Subheadline, Footnote, Caption, Caption2 };

int pixelSize(Style style);
// The application font at a style's size; Headline is semibold by default.
QFont font(Style style, std::optional<QFont::Weight> weight = std::nullopt);
// The application font at `pixelSize` with `weight`.
QFont system(int pixelSize, QFont::Weight weight = QFont::Normal);

// Noto Sans followed by the CJK family that suits the interface language
// (simplified, traditional, Japanese or Korean glyph forms).
QStringList familiesFor(const QString& languageCode);
// Makes those families the application font (at the body size).
void applyApplicationFont(const QString& languageCode);

} // namespace wisp::Fonts
