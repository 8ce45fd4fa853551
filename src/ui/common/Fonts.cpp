/*
 * Derives fonts from the application font, changing just size and weight. applyApplicationFont
 * sets the families that later calls to font and system inherit, so it has to run before them for
 * its choice to show.
 */
#include "ui/common/Fonts.h"

#include <QApplication>

namespace wisp::Fonts {

int pixelSize(Style style)
{
    switch (style) {
    case Style::LargeTitle: return 26;
    case Style::Title: return 22;
    case Style::Title2: return 17;
    case Style::Title3: return 15;
    case Style::Headline: return 13;
    case Style::Body: return 13;
    case Style::Callout: return 12;
    case Style::Subheadline: return 11;
    case Style::Footnote: return 10;
    case Style::Caption: return 10;
    case Style::Caption2: return 10;
    }
    return 13;
}

QFont font(Style style, std::optional<QFont::Weight> weight)
{
    // Headline and Body are both 13 px, so the default weight is what tells them apart; an
    // explicit weight wins for either.
    const QFont::Weight w = weight.value_or(style == Style::Headline ? QFont::DemiBold : QFont::Normal);
    return system(pixelSize(style), w);
}

QFont system(int pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QStringList familiesFor(const QString& languageCode)
{
    QString cjk = QStringLiteral("Noto Sans CJK SC");
    if (languageCode == QLatin1String("zh-Hant"))
        cjk = QStringLiteral("Noto Sans CJK TC");
    else if (languageCode == QLatin1String("ja"))
        cjk = QStringLiteral("Noto Sans CJK JP");
    else if (languageCode == QLatin1String("ko"))
        cjk = QStringLiteral("Noto Sans CJK KR");
    // Order matters: Noto Sans is tried first and the CJK family supplies the glyphs it lacks.
    // Codes not matched above get the SC family.
    return {QStringLiteral("Noto Sans"), cjk};
}

void applyApplicationFont(const QString& languageCode)
{
    QFont f = QApplication::font();
    f.setFamilies(familiesFor(languageCode));
    f.setPixelSize(pixelSize(Style::Body));
    QApplication::setFont(f);
}

} // namespace wisp::Fonts
