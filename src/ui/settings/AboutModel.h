#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

namespace wisp {

struct AboutFeature {
    QString title;
    QString subtitle;
};

// What the About window shows: the features, the version line and the links.
class AboutModel {
public:
    // The ten features in their order, in the interface language.
    static QList<AboutFeature> features();
    // The left column holds the first half, rounded up; the right the rest.
    static std::pair<QList<AboutFeature>, QList<AboutFeature>> columns(const QList<AboutFeature>& features);
    // The version line; an empty version shows as "Unknown".
    static QString versionText(const QString& version);

    static QUrl websiteUrl();
    static QUrl termsUrl();
    static QUrl privacyUrl();
    static QUrl supportMailUrl();
};

} // namespace wisp
