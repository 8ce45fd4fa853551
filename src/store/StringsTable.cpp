/*
 * Reads ".strings" text into a key-to-value table. load() turns a file's bytes into text, and
 * parse() drives a small cursor over it: blanks and comments, a key, an optional "=" with a value,
 * then ";". The parser's steps share one position and keep the first failure's message. A failed
 * step ends the loop, and the pairs completed before it stay in the table.
 */
#include "store/StringsTable.h"

#include <QFile>
#include <QStringDecoder>

namespace wisp {

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Holds the text by reference, so the string must outlive the parser. A step that fails returns
// false or nullopt and leaves its message in m_error.
class Parser {
public:
    explicit Parser(const QString& text) : m_s(text) {}

    // False means a block comment that never closes. Reaching the end of the text counts as
    // success, so callers also ask atEnd() before reading on.
    bool skipSpaceAndComments()
    {
        while (m_i < m_s.size()) {
            const QChar c = m_s.at(m_i);
            if (c.isSpace()) {
                ++m_i;
            } else if (c == QLatin1Char('/') && m_i + 1 < m_s.size() && m_s.at(m_i + 1) == QLatin1Char('*')) {
                const int end = m_s.indexOf(QStringLiteral("*/"), m_i + 2);
                if (end < 0)
                    return fail(QStringLiteral("unterminated comment"));
                m_i = end + 2;
            } else if (c == QLatin1Char('/') && m_i + 1 < m_s.size() && m_s.at(m_i + 1) == QLatin1Char('/')) {
                const int end = m_s.indexOf(QLatin1Char('\n'), m_i);
                // A line comment on the last line may lack a newline; it then runs to the end of
                // the text.
                m_i = end < 0 ? m_s.size() : end + 1;
            } else {
                return true;
            }
        }
        return true;
    }

    bool atEnd() const { return m_i >= m_s.size(); }

    bool expect(QChar c)
    {
        if (m_i < m_s.size() && m_s.at(m_i) == c) {
            ++m_i;
            return true;
        }
        return fail(QStringLiteral("expected '%1'").arg(c));
    }

    std::optional<QString> token()
    {
        if (m_i >= m_s.size())
            return fail(QStringLiteral("unexpected end")), std::nullopt;
        if (m_s.at(m_i) == QLatin1Char('"'))
            return quoted();
        // Unquoted tokens: letters, digits and a few symbols, as the format allows.
        const int start = m_i;
        // "=", ";" and blanks end an unquoted token: in a.b=c; the tokens are "a.b" and "c".
        while (m_i < m_s.size()) {
            const QChar c = m_s.at(m_i);
            if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('-') ||
                c == QLatin1Char('$') || c == QLatin1Char(':') || c == QLatin1Char('/'))
                ++m_i;
            else
                break;
        }
        if (m_i == start)
            return fail(QStringLiteral("unexpected character")), std::nullopt;
        return m_s.mid(start, m_i - start);
    }

    QString error() const { return m_error; }
    int position() const { return m_i; }

private:
    // Only the first failure is kept, with the offset where it happened. Returning false lets bool
    // steps fail in one statement.
    bool fail(const QString& what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at offset %2").arg(what).arg(m_i);
        return false;
    }

    // Expects the position on the opening quote and leaves it just past the closing one.
    std::optional<QString> quoted()
    {
        ++m_i; // opening quote
        QString out;
        while (m_i < m_s.size()) {
            const QChar c = m_s.at(m_i++);
            if (c == QLatin1Char('"'))
                return out;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            // A backslash as the very last character leaves the loop and is reported as an
            // unterminated string.
            if (m_i >= m_s.size())
                break;
            const QChar e = m_s.at(m_i++);
            switch (e.unicode()) {
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case '0': out += QChar(0); break;
            case 'u':
            case 'U': {
                // As in the format's own reader: up to four hex digits, one
                // UTF-16 unit (characters beyond use a surrogate pair).
                uint code = 0;
                int digits = 0;
                while (digits < 4 && m_i < m_s.size()) {
                    const int d = hexValue(m_s.at(m_i));
                    if (d < 0)
                        break;
                    // For the digits 00e9 the code goes 0, 0, 14, then 14 * 16 + 9 = 233, which is
                    // U+00E9.
                    code = code * 16 + uint(d);
                    ++digits;
                    ++m_i;
                }
                // With no hex digit after it, the escape is kept literally, as a backslash and its
                // letter.
                if (digits == 0) {
                    out += QLatin1Char('\\');
                    out += e;
                    break;
                }
                out += QChar(static_cast<char16_t>(code));
                break;
            }
            // Covers the escaped quote and backslash; another unlisted character stands for
            // itself, without its backslash.
            default: out += e; break;
            }
        }
        fail(QStringLiteral("unterminated string"));
        return std::nullopt;
    }

    const QString& m_s;
    int m_i = 0;
    QString m_error;
};

} // namespace

std::optional<StringsTable> StringsTable::load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    QString text;
    // A byte order mark selects the UTF-16 variant and is cut off before decoding; without one the
    // bytes are read as UTF-8.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        text = decoder(bytes.mid(2));
    } else {
        text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    }
    // No error pointer is passed, so a malformed file gives its partial table; nullopt means only
    // that the file could not be opened.
    return parse(text);
}

StringsTable StringsTable::parse(const QString& text, QString* error)
{
    StringsTable table;
    Parser p(text);
    while (true) {
        if (!p.skipSpaceAndComments() || p.atEnd())
            break;
        const auto key = p.token();
        if (!key)
            break;
        if (!p.skipSpaceAndComments())
            break;
        // A key without "=" is its own value: "OK"; stores "OK" under "OK".
        QString value = *key;
        if (!p.atEnd() && text.at(p.position()) == QLatin1Char('=')) {
            p.expect(QLatin1Char('='));
            if (!p.skipSpaceAndComments())
                break;
            const auto v = p.token();
            if (!v)
                break;
            value = *v;
            if (!p.skipSpaceAndComments())
                break;
        }
        if (!p.expect(QLatin1Char(';')))
            break;
        // Reached only after the ";", so a half-read pair is not stored. A repeated key takes the
        // later value.
        table.m_values.insert(*key, value);
    }
    // The message is empty when the whole text was parsed.
    if (error)
        *error = p.error();
    return table;
}

std::optional<QString> StringsTable::value(const QString& key) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace wisp
