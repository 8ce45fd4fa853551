#pragma once

#include "ui/common/Card.h"

#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace wisp {

// The Activity tab's search field and its four menus (type, project, time,
// status). Each menu shows texts in the interface language and stores the
// English value the activity filters compare; the project menu's first entry,
// every project, stores no name at all.
class ActivityFilterBar : public Card {
    Q_OBJECT
public:
    explicit ActivityFilterBar(QWidget* parent = nullptr);

    QString searchText() const;
    QString typeValue() const;
    // None: every project.
    std::optional<QString> projectValue() const;
    QString timeValue() const;
    QString statusValue() const;

    // Refills the project menu with `names` after its every-project entry and
    // selects `selected` (none: every project). Emits nothing.
    void setProjectNames(const QStringList& names, const std::optional<QString>& selected);

    QLineEdit* searchField() const { return m_search; }
    QComboBox* typeMenu() const { return m_type; }
    QComboBox* projectMenu() const { return m_project; }
    QComboBox* timeMenu() const { return m_time; }
    QComboBox* statusMenu() const { return m_status; }

signals:
    // The search text or a menu's choice changed (on every keystroke).
    void filtersChanged();

private:
    QComboBox* addMenu(QHBoxLayout* row, const QString& objectName, const QString& labelKey,
                       const QList<QPair<QString, QString>>& entries, int minimumWidth);
    void fitWidth(QComboBox* menu, int minimumWidth) const;

    QLineEdit* m_search = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_project = nullptr;
    QComboBox* m_time = nullptr;
    QComboBox* m_status = nullptr;
};

} // namespace wisp
