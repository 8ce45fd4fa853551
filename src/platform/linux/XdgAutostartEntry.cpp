/*
 * Turns launch at login on and off by writing or removing one desktop file in the user's autostart
 * folder. The file itself is the only state: isEnabled() reads it afresh on each call, so changes
 * made by other programs are seen. Enabling rebuilds the text from the template through
 * entryText() and execValue() and replaces whatever entry was there, including any keys that had
 * switched it off.
 */
#include "platform/linux/XdgAutostartEntry.h"

#include "util/AtomicFileWriter.h"

#include <QFile>

#include <algorithm>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace wisp {

namespace {

const QByteArray kMinimalEntry = "[Desktop Entry]\nType=Application\nName=Wisp Backup\nExec=wisp-backup\n"
                                 "Icon=wisp-backup\nTerminal=false\n";

// The key's value in the [Desktop Entry] group (empty when absent).
QString mainGroupValue(const QByteArray& text, const QString& key)
{
    // Keys count only while the last group header seen was the main one, so the same key in a
    // later action group is ignored. The first match wins, and spaces around the equals sign are
    // dropped: "Hidden = true" gives "true".
    bool inMain = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inMain && eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

} // namespace

XdgAutostartEntry::XdgAutostartEntry(QString templatePath, QString program)
    : m_templatePath(std::move(templatePath)), m_program(std::move(program))
{
}

QString XdgAutostartEntry::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
           + QString::fromLatin1(FileName);
}

bool XdgAutostartEntry::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    // An absent key reads as an empty string, which equals neither word, so a plain entry with
    // neither key counts as on.
    return mainGroupValue(text, QStringLiteral("Hidden")).compare(QLatin1String("true"), Qt::CaseInsensitive) != 0
           && mainGroupValue(text, QStringLiteral("X-GNOME-Autostart-enabled"))
                      .compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

bool XdgAutostartEntry::setEnabled(bool enabled, QString* error)
{
    const QString path = entryPath();
    if (!enabled) {
        // Turning off what is already off succeeds; only a file that exists and cannot be removed
        // is an error.
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return true;
        if (error)
            *error = QStringLiteral("Could not remove %1").arg(path);
        return false;
    }
    QByteArray desktopFile = kMinimalEntry;
    QFile source(m_templatePath);
    if (source.open(QIODevice::ReadOnly))
        desktopFile = source.readAll();
    QString writeError;
    if (AtomicFileWriter::write(path, entryText(desktopFile, m_program), 0644, &writeError))
        return true;
    if (error)
        *error = QStringLiteral("Could not write %1: %2").arg(path, writeError);
    return false;
}

// Copies the template line by line, changing only the main group; other groups, comments and
// unknown keys pass through as they are.
QByteArray XdgAutostartEntry::entryText(const QByteArray& desktopFile, const QString& program)
{
    QStringList out;
    bool inMain = false;
    bool execWritten = false;
    const QString exec = QStringLiteral("Exec=") + execValue(program);
    for (const QByteArray& raw : desktopFile.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            // The main group ends here without an Exec line. It has to go in before this header is
            // copied, or it would belong to the next group.
            if (inMain && !execWritten) {
                out << exec;
                execWritten = true;
            }
            inMain = trimmed == QLatin1String("[Desktop Entry]");
        } else if (inMain) {
            const QString key = trimmed.section(QLatin1Char('='), 0, 0).trimmed();
            // Copied over, these could keep the new entry from starting: Hidden and the GNOME key
            // switch it off, and TryExec skips it when the program it names is not found.
            if (key == QLatin1String("Hidden") || key == QLatin1String("TryExec")
                || key == QLatin1String("X-GNOME-Autostart-enabled"))
                continue;
            // The new line takes the place of the first Exec; further ones in the group are
            // dropped, so the result has a single command.
            if (key == QLatin1String("Exec")) {
                if (!execWritten)
                    out << exec;
                execWritten = true;
                continue;
            }
        }
        out << line;
    }
    // Trailing blank lines go first, so that an Exec added below follows the last key directly and
    // the text ends in exactly one newline.
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    if (!execWritten)
        out << exec;
    return (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// The order of the steps matters: percent signs, then quoting, then the escaping of the whole
// value. For /opt/my app/$x the space calls for quotes and the dollar gets a backslash, giving
// "/opt/my app/\$x"; the last step doubles that backslash, giving "/opt/my app/\\$x". A backslash
// in the path itself ends up as four.
QString XdgAutostartEntry::execValue(const QString& program)
{
    // Field codes start with '%': a literal one is doubled.
    QString value = program;
    value.replace(QLatin1Char('%'), QStringLiteral("%%"));
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes = std::any_of(value.cbegin(), value.cend(), [](QChar c) { return reserved.contains(c); });
    if (needsQuotes) {
        QString quoted;
        for (QChar c : value) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        value = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // The value is itself a string of the desktop file: its backslashes are escaped again.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return value;
}

} // namespace wisp
