#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace wisp {

// The application's settings: typed values under string keys, kept in one
// JSON file under the XDG config folder ("wisp-backup/settings.json"), written
// atomically and owner-only after every change, on the file writer's thread
// (BackgroundFileWriter): reads come from memory and see every change at
// once; the file follows. Each value keeps its type
// (Boolean, integer, double, string, data, date, list, dictionary), so a
// reader that asks for a Boolean gets nothing when the key holds a string.
//
// Values are given and returned as QVariant: bool, integers (returned as
// qint64), double, QString, QByteArray, QDateTime, QVariantList/QStringList
// (returned as QVariantList) and QVariantMap.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    enum class Type { Boolean, Integer, Double, String, Data, Date, List, Dictionary };

    // The process's settings, loaded on first use.
    static UserDefaults& standard();
    // Re-reads the file, as a fresh start of the process would (tests).
    static void reloadStandardForTesting();

    // A settings store over another file (tests, migrations).
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);

    QString filePath() const { return m_path; }

    bool contains(const QString& key) const;
    std::optional<Type> typeOf(const QString& key) const;
    // The stored value, or an invalid QVariant when the key is absent.
    QVariant object(const QString& key) const;

    // Typed reads: empty when the key is absent or holds another type. An
    // integer read accepts an integer only; a double read accepts a double or
    // an integer.
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<QVariantList> list(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const; // every element a string
    std::optional<QVariantMap> dictionary(const QString& key) const;

    // Reads with the platform's defaults for absent values (false, 0, 0.0).
    bool boolValue(const QString& key) const { return boolean(key).value_or(false); }
    qint64 integerValue(const QString& key) const { return integer(key).value_or(0); }
    double doubleValue(const QString& key) const { return real(key).value_or(0.0); }

    // Stores a value (an invalid QVariant removes the key). Returns false when
    // the type cannot be stored; the value is then not kept.
    bool set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Every change is handed to the writer at once; this reports whether the
    // last write finished so far succeeded (a failure is also logged when it
    // happens). It does not wait for the disk.
    bool synchronize();

signals:
    // Emitted after a key was set or removed, on the thread that changed it.
    void valueChanged(const QString& key);

private:
    void load();
    void save();

    QString m_path;
    mutable std::recursive_mutex m_mutex;
    QVariantMap m_values;
    // Set on the writer's thread after each write of this file.
    std::shared_ptr<std::atomic<bool>> m_lastSaveOk = std::make_shared<std::atomic<bool>>(true);
};

} // namespace wisp
