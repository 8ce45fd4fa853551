#pragma once

#include <QString>
#include <QStringList>

namespace wisp {

// Qt's own texts (the folder chooser, standard buttons, a text field's context
// menu) in the interface language: Qt's "qtbase" tables from its translations
// folder, installed in place of the previous language's when it changes.
class QtTranslations {
public:
    // The tables for one of our language codes, the one that wins first; none
    // for English. Qt 6 has no table for Portugal's Portuguese or Mexico's
    // Spanish: its older European Portuguese table over the Brazilian one, and
    // the Spanish one, stand in.
    static QStringList tableNames(const QString& code);

    // Installs the tables for `code` (on the application's thread; from
    // another thread it happens there one event-loop turn later).
    static void use(const QString& code);

    // The folder the tables are read from (Qt's translations folder).
    static QString directory();
};

} // namespace wisp
