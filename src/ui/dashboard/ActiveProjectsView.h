#pragma once

#include "ui/common/ViewEnvironment.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;

namespace wisp {

// How many columns of at least `minimum` px, `spacing` apart, fit in `width` (at least one).
int adaptiveColumns(int width, int minimum = 300, int spacing = 12);

// The dashboard's card of every registered project, with Add: the title
// counts the active ones, the grid shows them all, newest first.
class ActiveProjectsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAddWidth = 400;
    static constexpr int kAddHeight = 300;

    explicit ActiveProjectsView(const ViewEnvironment& env, QWidget* parent = nullptr);

    // Opens the project editor to add a project (the second press replaces the first window).
    void addProject();

    QList<QWidget*> cards() const { return m_cards; }
    int columnCount() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reload();
    void placeCards();

    ViewEnvironment m_env;
    QLabel* m_title;
    QWidget* m_empty;
    QGridLayout* m_grid;
    QList<QWidget*> m_cards;
    int m_columns = 0;
};

} // namespace wisp
