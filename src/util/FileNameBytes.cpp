/*
 * Carries file names between bytes and text without loss, and prepares that text for display.
 * Decoding copies each stretch of well-formed UTF-8 and maps every byte outside one to a lone low
 * surrogate; encoding looks for those surrogates and puts the bytes back. Both directions must
 * therefore agree on the 0xDC00 offset and on what counts as lone. The display functions replace
 * what they cannot show, so their results must not be turned back into a name.
 */
#include "util/FileNameBytes.h"

namespace wisp {

namespace {

constexpr char16_t kFirstRawByte = 0xDC80; // byte 0x80; byte b is 0xDC00 + b

bool isRawByte(QStringView text, qsizetype i)
{
    // A low surrogate right after a high one is half of an ordinary character: U+1F480 is D83D
    // DC80, and its DC80 is no raw byte.
    const char16_t c = text[i].unicode();
    return c >= kFirstRawByte && c <= 0xDCFF && (i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode()));
}

// How many bytes the well-formed UTF-8 sequence at `i` takes; 0 when none starts there.
qsizetype sequenceLength(QByteArrayView bytes, qsizetype i)
{
    // Past the end this reads 0, which no continuation range accepts, so a sequence cut off by the
    // end of the name counts as malformed.
    const auto at = [&](qsizetype k) { return k < bytes.size() ? uchar(bytes[k]) : 0u; };
    const auto follows = [&](qsizetype k, uchar low = 0x80, uchar high = 0xBF) {
        const unsigned b = at(k);
        return b >= low && b <= high;
    };
    const unsigned lead = at(i);
    if (lead < 0x80)
        return 1;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF)
        return follows(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After 0xE0 a second byte below 0xA0 would be an overlong form.
        const uchar low = lead == 0xE0 ? 0xA0 : 0x80;
        const uchar high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        return follows(i + 1, low, high) && follows(i + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const uchar low = lead == 0xF0 ? 0x90 : 0x80;
        const uchar high = lead == 0xF4 ? 0x8F : 0xBF; // up to U+10FFFF
        return follows(i + 1, low, high) && follows(i + 2) && follows(i + 3) ? 4 : 0;
    }
    return 0;
}

} // namespace

QString fileNameText(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        qsizetype run = 0; // valid UTF-8 from i on
        while (i + run < bytes.size()) {
            const qsizetype length = sequenceLength(bytes, i + run);
            if (length == 0)
                break;
            run += length;
        }
        // The run is empty when a stray byte comes first or follows another. For "caf\xE9.txt" it
        // is 3 bytes, then U+DCE9 is added, then a run of 4. Decoded text never ends in a high
        // surrogate, so the added unit stays lone.
        text += QString::fromUtf8(bytes.sliced(i, run));
        i += run;
        if (i < bytes.size())
            text += QChar(char16_t(0xDC00 + uchar(bytes[i++])));
    }
    return text;
}

bool holdsRawBytes(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isRawByte(text, i))
            return true;
    return false;
}

QByteArray fileNameBytes(QStringView text)
{
    if (!holdsRawBytes(text))
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isRawByte(text, i))
            continue;
        // Cutting here never splits a surrogate pair, because isRawByte() refuses the second half
        // of one.
        bytes += text.sliced(start, i - start).toUtf8();
        bytes += char(text[i].unicode() - 0xDC00);
        start = i + 1;
    }
    bytes += text.sliced(start).toUtf8();
    return bytes;
}

QString readableFileName(QStringView text)
{
    QString readable = text.toString();
    for (qsizetype i = 0; i < readable.size(); ++i)
        if (isRawByte(readable, i))
            readable[i] = QChar::ReplacementCharacter;
    return readable;
}

QString inlineFileName(QStringView text)
{
    const QString readable = readableFileName(text);
    QString shown;
    shown.reserve(readable.size());
    for (const QChar c : readable) {
        // Characters beyond U+FFFF pass as two units, both copied by the last branch, so they stay
        // whole.
        const char16_t u = c.unicode();
        if (u == u'\t')
            shown += QLatin1String("\\t");
        else if (u == u'\n')
            shown += QLatin1String("\\n");
        else if (u == u'\r')
            shown += QLatin1String("\\r");
        else if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            shown += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029)
            shown += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace wisp
