#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace wisp::bench {

// A benchmark program's command line: a command, then "--name value" pairs.
struct Arguments {
    QString command;
    QMap<QString, QString> options;

    QString value(const QString& name, const QString& fallback = {}) const { return options.value(name, fallback); }
    // The option as a whole number; `fallback` when absent or not a number.
    int number(const QString& name, int fallback) const;
};
// None when the command is missing or an option has no value.
std::optional<Arguments> parseArguments(int argc, char** argv);

// "<tag> <json>" on one line of standard output, which the scripts read.
void printTagged(const QString& tag, const QJsonObject& object);

// Points HOME and the XDG folders into `home` (made when missing) before Qt
// reads them, so nothing touches the user's own settings, store or histories.
// Also fixes the locale (C.UTF-8), the time zone (UTC) and the platform
// (offscreen).
void usePrivateHome(const QString& home);

// A new empty folder under $TMPDIR (else /tmp); empty when none could be made.
QString makeTemporaryHome();

} // namespace wisp::bench
