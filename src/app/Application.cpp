#include "app/Application.h"

#include "store/LanguageManager.h"
#include "store/PersistenceController.h"

#include <QApplication>
#include <QTextStream>

#include <clocale>

namespace wisp {

int runApplication(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_CTYPE, "C.UTF-8");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wisp-backup"));
    QApplication::setApplicationDisplayName(QStringLiteral("Wisp Backup"));
    QApplication::setApplicationVersion(QStringLiteral(WISP_VERSION));
    app.setQuitOnLastWindowClosed(false);

    auto& store = PersistenceController::shared();
    const auto projects = store.viewContext().fetchProjects(ManagedObjectContext::Order::Descending);
    QTextStream(stdout) << "Wisp Backup " << WISP_VERSION << ": store " << store.storePath() << " with "
                        << projects.size() << " projects; language "
                        << LanguageManager::shared().currentLanguage() << Qt::endl;
    return app.exec();
}

} // namespace wisp
