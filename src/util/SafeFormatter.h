#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace wisp {

// Fills a (possibly translated) printf-style pattern. Understands %@, %d, %i,
// %u, %ld, %lu, %lld, %llu, %f, %.Nf, %% and the positional forms %N$@, %N$d,
// %N$ld, %N$.Nf. An unknown specifier stays in the text as written, an
// argument the arguments list lacks becomes empty: a bad translation can never
// crash or read past the arguments.
QString formatString(const QString& pattern, const QVariantList& args);

template <typename... Args>
QString format(const QString& pattern, const Args&... args)
{
    return formatString(pattern, QVariantList{QVariant::fromValue(args)...});
}

} // namespace wisp
