/*
 * Keeps typed settings in an in-memory map and mirrors them to a JSON file. A new value passes
 * through normalise() into the map, then save() encodes the whole map and hands it to the
 * background writer; load() goes the other way through decode(). Changes are made and handed over
 * under one mutex, so the writer receives the snapshots in the order of the changes. The change
 * signal follows once set() or remove() has released its own lock.
 */
#include "store/UserDefaults.h"

#include "util/AppPaths.h"
#include "util/AtomicFileWriter.h"
#include "util/BackgroundFileWriter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <memory>

namespace wisp {

namespace {

// Holds the process-wide store, shared by standard(), which creates it, and the test reload, which
// refills it in place.
std::unique_ptr<UserDefaults>& standardSlot()
{
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

// The settings hold cloud tokens: their folder is the user's alone.
QString defaultPath()
{
    return AppPaths::configDirectory() + QStringLiteral("/settings.json");
}

// Maps a variant's runtime type to its stored type. An invalid variant has none either, so a list
// or map that holds one is refused by normalise().
std::optional<UserDefaults::Type> typeOfVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return UserDefaults::Type::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return UserDefaults::Type::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return UserDefaults::Type::Double;
    case QMetaType::QString:
        return UserDefaults::Type::String;
    case QMetaType::QByteArray:
        return UserDefaults::Type::Data;
    case QMetaType::QDateTime:
        return UserDefaults::Type::Date;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return UserDefaults::Type::List;
    case QMetaType::QVariantMap:
        return UserDefaults::Type::Dictionary;
    default:
        return std::nullopt;
    }
}

// Brings a value to the canonical form the store keeps (qint64 integers,
// QVariantList lists); empty when some part of it has no stored type.
std::optional<QVariant> normalise(const QVariant& v)
{
    const auto type = typeOfVariant(v);
    if (!type)
        return std::nullopt;
    switch (*type) {
    case UserDefaults::Type::Integer:
        // Integer widths are merged here: a short 5 and an int 5 are both kept as a qint64 5.
        return QVariant::fromValue<qint64>(v.toLongLong());
    case UserDefaults::Type::Double:
        // JSON has no NaN or infinity: such a value would make the whole file
        // unreadable at the next start.
        if (!std::isfinite(v.toDouble()))
            return std::nullopt;
        return QVariant(v.toDouble());
    case UserDefaults::Type::List: {
        QVariantList out;
        for (const QVariant& item : v.toList()) {
            auto n = normalise(item);
            // One element that cannot be stored rejects the whole list, at whatever depth it sits,
            // so nothing is dropped silently.
            if (!n)
                return std::nullopt;
            out << *n;
        }
        return QVariant(out);
    }
    case UserDefaults::Type::Dictionary: {
        QVariantMap out;
        const QVariantMap in = v.toMap();
        for (auto it = in.begin(); it != in.end(); ++it) {
            auto n = normalise(it.value());
            if (!n)
                return std::nullopt;
            out.insert(it.key(), *n);
        }
        return QVariant(out);
    }
    // Booleans, strings, byte arrays and dates are already in their stored form.
    default:
        return v;
    }
}

// Wraps a value with its type name, so that decode() can restore the exact type: the integer 42
// becomes {"type": "integer", "value": "42"}. The value must have been through normalise(),
// because the type lookup is dereferenced without a check.
QJsonObject encode(const QVariant& v)
{
    QJsonObject o;
    switch (*typeOfVariant(v)) {
    case UserDefaults::Type::Boolean:
        o[QStringLiteral("type")] = QStringLiteral("bool");
        o[QStringLiteral("value")] = v.toBool();
        break;
    case UserDefaults::Type::Integer:
        o[QStringLiteral("type")] = QStringLiteral("integer");
        // Written as text because a JSON number read as a double is exact only up to 2^53, while
        // the text keeps all 64 bits.
        o[QStringLiteral("value")] = QString::number(v.toLongLong());
        break;
    case UserDefaults::Type::Double:
        o[QStringLiteral("type")] = QStringLiteral("double");
        o[QStringLiteral("value")] = v.toDouble();
        break;
    case UserDefaults::Type::String:
        o[QStringLiteral("type")] = QStringLiteral("string");
        o[QStringLiteral("value")] = v.toString();
        break;
    case UserDefaults::Type::Data:
        o[QStringLiteral("type")] = QStringLiteral("data");
        // JSON has no byte type. Base64 output is plain ASCII, so the Latin-1 conversion loses
        // nothing.
        o[QStringLiteral("value")] = QString::fromLatin1(v.toByteArray().toBase64());
        break;
    case UserDefaults::Type::Date:
        o[QStringLiteral("type")] = QStringLiteral("date");
        // Only the instant is written, in milliseconds since the epoch. The time zone is not, and
        // decode() gives the date back in UTC.
        o[QStringLiteral("value")] = QString::number(v.toDateTime().toMSecsSinceEpoch());
        break;
    case UserDefaults::Type::List: {
        QJsonArray a;
        // Elements carry their own type wrappers, so nested lists and maps of mixed types survive
        // the round trip.
        for (const QVariant& item : v.toList())
            a.append(encode(item));
        o[QStringLiteral("type")] = QStringLiteral("list");
        o[QStringLiteral("value")] = a;
        break;
    }
    case UserDefaults::Type::Dictionary: {
        QJsonObject d;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            d[it.key()] = encode(it.value());
        o[QStringLiteral("type")] = QStringLiteral("dictionary");
        o[QStringLiteral("value")] = d;
        break;
    }
    }
    return o;
}

// The inverse of encode(). The type name and the JSON kind of the value must both fit; a "bool"
// whose value is a string, for example, gives nullopt.
std::optional<QVariant> decode(const QJsonValue& jv)
{
    if (!jv.isObject())
        return std::nullopt;
    const QJsonObject o = jv.toObject();
    const QString type = o.value(QStringLiteral("type")).toString();
    const QJsonValue value = o.value(QStringLiteral("value"));
    if (type == QLatin1String("bool") && value.isBool())
        return QVariant(value.toBool());
    if (type == QLatin1String("integer") && value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().toLongLong(&ok);
        // Text that is not a whole number, such as "12x", or that does not fit 64 bits fails here
        // instead of turning into 0.
        return ok ? std::optional<QVariant>(QVariant::fromValue<qint64>(n)) : std::nullopt;
    }
    if (type == QLatin1String("double") && value.isDouble())
        return QVariant(value.toDouble());
    if (type == QLatin1String("string") && value.isString())
        return QVariant(value.toString());
    if (type == QLatin1String("data") && value.isString())
        return QVariant(QByteArray::fromBase64(value.toString().toLatin1()));
    if (type == QLatin1String("date") && value.isString()) {
        bool ok = false;
        const qint64 ms = value.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC))) : std::nullopt;
    }
    if (type == QLatin1String("list") && value.isArray()) {
        QVariantList out;
        for (const QJsonValue& item : value.toArray()) {
            auto d = decode(item);
            // A bad element fails the whole list, and through the recursion whatever encloses it,
            // up to load().
            if (!d)
                return std::nullopt;
            out << *d;
        }
        return QVariant(out);
    }
    if (type == QLatin1String("dictionary") && value.isObject()) {
        QVariantMap out;
        const QJsonObject d = value.toObject();
        for (auto it = d.begin(); it != d.end(); ++it) {
            auto v = decode(it.value());
            if (!v)
                return std::nullopt;
            out.insert(it.key(), *v);
        }
        return QVariant(out);
    }
    // An unknown type name, or a known one with the wrong kind of value, ends here.
    return std::nullopt;
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    auto& slot = standardSlot();
    if (!slot)
        slot = std::make_unique<UserDefaults>(defaultPath());
    return *slot;
}

// Refills the existing store instead of replacing it, so references handed out by standard() stay
// valid. No change signal is sent for the values that differ afterwards.
void UserDefaults::reloadStandardForTesting()
{
    auto& slot = standardSlot();
    if (!slot) {
        // Creating the store already loads the file, so there is nothing more to do.
        standard();
        return;
    }
    std::lock_guard lock(slot->m_mutex);
    slot->m_path = defaultPath(); // where a fresh start would look (the XDG folders may have moved)
    // load() leaves the map untouched when the file is missing or unreadable, so the old values
    // have to go first.
    slot->m_values.clear();
    slot->load();
}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_path(filePath)
{
    // No lock is taken: no other thread can know the object while it is being constructed.
    load();
}

void UserDefaults::load()
{
    BackgroundFileWriter::shared().waitForIdle(); // read what was last handed over
    QFile file(m_path);
    // A missing file is an ordinary first start: the map stays empty, with no warning.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Kept aside like a damaged file: the next change would otherwise
        // replace settings that were never read.
        const QString reason = file.errorString();
        const QString aside = AtomicFileWriter::moveAside(m_path);
        qWarning().noquote() << "Settings file" << m_path << "cannot be read (" + reason + "); kept it as"
                             << (aside.isEmpty() ? QStringLiteral("(could not move it)") : aside)
                             << "and started with default settings";
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // The root must be an object with an object under "values". The "version" number that save()
    // writes is not examined.
    bool ok = doc.isObject() && doc.object().value(QStringLiteral("values")).isObject();
    // Entries are gathered in a local map, so a bad entry halfway through does not leave part of
    // the file in the settings.
    QVariantMap values;
    if (ok) {
        const QJsonObject o = doc.object().value(QStringLiteral("values")).toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            auto v = decode(it.value());
            if (!v) {
                // A single undecodable entry condemns the whole file, which is then moved aside
                // with its good entries still in it.
                ok = false;
                break;
            }
            values.insert(it.key(), *v);
        }
    }
    if (!ok) {
        // The next save writes the whole map to this same path, so the file is moved away first to
        // keep its contents.
        const QString aside = AtomicFileWriter::moveAside(m_path);
        qWarning().noquote() << "Settings file" << m_path << "is not readable; kept it as"
                             << (aside.isEmpty() ? QStringLiteral("(could not move it)") : aside)
                             << "and started with default settings";
        return;
    }
    m_values = values;
}

// Expects the caller to hold the mutex, as set() and remove() do, since it walks the whole map.
// The file is rewritten in full for each change, not patched key by key.
void UserDefaults::save()
{
    QJsonObject values;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        values[it.key()] = encode(it.value());
    QJsonObject root;
    root[QStringLiteral("version")] = 1;
    root[QStringLiteral("values")] = values;
    // Written on the file writer's thread: the caller (usually the GUI
    // thread) never waits for the disk. The newest values win when several
    // changes wait.
    const std::shared_ptr<std::atomic<bool>> saved = m_lastSaveOk;
    // The callbacks capture the shared flag and not the store, so a write that finishes after the
    // store is destroyed still has a valid flag to set.
    BackgroundFileWriter::shared().write(
        m_path, QJsonDocument(root).toJson(QJsonDocument::Indented), 0600, nullptr,
        [](const QString& error) { qWarning().noquote() << "Settings could not be saved:" << error; },
        [saved](bool written) { saved->store(written); });
}

bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

// Derived from the stored variant on each call; no separate type is kept beside the value.
std::optional<UserDefaults::Type> UserDefaults::typeOf(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return typeOfVariant(*it);
}

QVariant UserDefaults::object(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    // An absent key gives an empty optional, which is unequal to every type, so this one test
    // covers both absence and a wrong type. The other typed reads rely on the same comparison.
    if (typeOf(key) != Type::Boolean)
        return std::nullopt;
    return object(key).toBool();
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    if (typeOf(key) != Type::Integer)
        return std::nullopt;
    return object(key).toLongLong();
}

std::optional<double> UserDefaults::real(const QString& key) const
{
    const auto t = typeOf(key);
    if (t != Type::Double && t != Type::Integer)
        return std::nullopt;
    // A stored integer 3 reads as 3.0; integers beyond 2^53 may be rounded.
    return object(key).toDouble();
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    if (typeOf(key) != Type::String)
        return std::nullopt;
    return object(key).toString();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    if (typeOf(key) != Type::Data)
        return std::nullopt;
    return object(key).toByteArray();
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const
{
    if (typeOf(key) != Type::Date)
        return std::nullopt;
    return object(key).toDateTime();
}

std::optional<QVariantList> UserDefaults::list(const QString& key) const
{
    if (typeOf(key) != Type::List)
        return std::nullopt;
    return object(key).toList();
}

// Builds on list(), since string lists are stored as plain lists. An empty list gives an empty
// result, not nullopt, while one element that is not a string fails the whole read.
std::optional<QStringList> UserDefaults::stringList(const QString& key) const
{
    const auto l = list(key);
    if (!l)
        return std::nullopt;
    QStringList out;
    for (const QVariant& v : *l) {
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        out << v.toString();
    }
    return out;
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const
{
    if (typeOf(key) != Type::Dictionary)
        return std::nullopt;
    return object(key).toMap();
}

bool UserDefaults::set(const QString& key, const QVariant& value)
{
    // Removal counts as success even when the key was not there.
    if (!value.isValid()) {
        remove(key);
        return true;
    }
    const auto normalised = normalise(value);
    // The check comes before the map is touched, so a refused value leaves the key's previous
    // value in place.
    if (!normalised) {
        qWarning().noquote() << "Settings: a value of type" << value.typeName() << "cannot be stored under" << key;
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_values.insert(key, *normalised);
        save();
    }
    // Sent after the block above has released its lock, so a slot that waits for another thread's
    // read does not block it here. Storing an equal value again still saves and signals.
    emit valueChanged(key);
    return true;
}

void UserDefaults::remove(const QString& key)
{
    {
        std::lock_guard lock(m_mutex);
        // Removing an absent key neither writes the file nor sends the signal.
        if (!m_values.remove(key))
            return;
        save();
    }
    emit valueChanged(key);
}

bool UserDefaults::synchronize()
{
    // The flag starts as true, so the answer is also true before a first write has finished. A
    // change made just before the call may still be waiting and is then not reflected.
    return m_lastSaveOk->load();
}

} // namespace wisp
