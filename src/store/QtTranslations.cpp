/*
 * Swaps Qt's own translation tables when the interface language changes. A request on the
 * application's thread is carried out at once and one from another thread is queued to it, so the
 * shared list of tables and the current code need no lock. The code is turned into table names,
 * the old tables are removed, then the new ones are loaded and installed.
 */
#include "store/QtTranslations.h"

#include "util/LogLine.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QThread>
#include <QTranslator>

#include <memory>
#include <vector>

namespace wisp {

namespace {

// The installed tables, owned here; only ever touched on the application's thread.
std::vector<std::unique_ptr<QTranslator>>& installed()
{
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

// Starts as "en", which needs no tables, so a first request for English returns early.
QString& codeInstalled()
{
    static QString code = QStringLiteral("en");
    return code;
}

void install(const QString& code)
{
    if (code == codeInstalled())
        return;
    codeInstalled() = code;
    // Taken out of the application before clear() destroys the translators.
    for (const auto& translator : installed())
        QCoreApplication::removeTranslator(translator.get());
    installed().clear();
    const QStringList names = QtTranslations::tableNames(code);
    // Qt asks the most recently installed table first: the fallbacks go in first.
    for (auto name = names.crbegin(); name != names.crend(); ++name) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(*name, QtTranslations::directory())) {
            logLine(QStringLiteral("Qt's own texts stay in English: no %1.qm in %2")
                        .arg(*name, QtTranslations::directory()));
            // One missing table does not stop the others from being installed.
            continue;
        }
        QCoreApplication::installTranslator(translator.get());
        // installTranslator() does not take ownership; the list keeps the translator alive while
        // Qt uses it.
        installed().push_back(std::move(translator));
    }
}

} // namespace

QStringList QtTranslations::tableNames(const QString& code)
{
    if (code.isEmpty() || code == QLatin1String("en"))
        return {};
    static const QHash<QString, QStringList> special = {
        {QStringLiteral("zh-Hans"), {QStringLiteral("qtbase_zh_CN")}},
        {QStringLiteral("zh-Hant"), {QStringLiteral("qtbase_zh_TW")}},
        // Qt's older European Portuguese table has the folder chooser and the
        // text fields; Brazil's fills in the rest.
        {QStringLiteral("pt-PT"), {QStringLiteral("qt_pt_PT"), QStringLiteral("qtbase_pt_BR")}},
        {QStringLiteral("es-MX"), {QStringLiteral("qtbase_es")}},
    };
    const auto it = special.constFind(code);
    if (it != special.constEnd())
        return *it;
    // The general rule: "fr" gives "qtbase_fr" and "pt-BR" gives "qtbase_pt_BR".
    QString name = code;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return {QStringLiteral("qtbase_") + name};
}

QString QtTranslations::directory() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

void QtTranslations::use(const QString& code)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        install(code);
    else
        QMetaObject::invokeMethod(app, [code] { install(code); }, Qt::QueuedConnection);
}

} // namespace wisp
