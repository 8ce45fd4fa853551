/*
 * Overloads that gtest picks up when it prints a value in a failed assertion. It finds them by
 * argument-dependent lookup, so they must stay in the global namespace, where Qt's types live.
 */
#pragma once

// Readable gtest output for Qt values.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    // Up to 200 bytes are printed in full; from 201 on only the size is, which keeps archive-sized
    // data out of the log.
    if (b.size() > 200)
        *os << "QByteArray(" << b.size() << " bytes)";
    else
        *os << "QByteArray(\"" << b.toStdString() << "\")";
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "[" << l.join(QStringLiteral(", ")).toStdString() << "]";
}
inline void PrintTo(const QDateTime& d, std::ostream* os) { *os << d.toString(Qt::ISODateWithMs).toStdString(); }
inline void PrintTo(const QVariant& v, std::ostream* os) { *os << "QVariant(" << v.toString().toStdString() << ")"; }
