/*
 * Turns a stored version text into the label to show; the project overload only passes its version
 * field on to the text one.
 */
#include "store/ProjectHelpers.h"

namespace wisp {

namespace {

QString trimSpacesAndTabs(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(s.at(begin)))
        ++begin;
    while (end > begin && blank(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

std::optional<QString> displayVersion(const std::optional<QString>& version)
{
    if (!version)
        return std::nullopt;
    const QString trimmed = version->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A single character is returned as it is, so "v" alone stays "v".
    if (trimmed.size() < 2)
        return trimmed;
    // Only one letter is dropped: " v 2.1 " is trimmed to "v 2.1" and then gives "2.1".
    if (trimmed.front() == QLatin1Char('v') || trimmed.front() == QLatin1Char('V')) {
        const QString rest = trimSpacesAndTabs(trimmed.mid(1));
        if (rest.isEmpty())
            return std::nullopt;
        return rest;
    }
    return trimmed;
}

std::optional<QString> displayVersion(const Project& project) { return displayVersion(project.version); }

} // namespace wisp
