#include "ui/common/ComboBoxAssistivePicks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTimer>

namespace wisp {

namespace {

const char kFollowed[] = "wispFollowsAssistivePicks";

// The list selects the box's current item (a closed list otherwise keeps
// what it showed last, and a screen reader's pick of that item would only
// clear it).
void selectCurrentInList(QComboBox* box)
{
    const QModelIndex current = box->model()->index(box->currentIndex(), box->modelColumn(), box->rootModelIndex());
    box->view()->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
}

void pick(QComboBox* box, int row)
{
    QPointer<QComboBox> guard(box);
    box->hidePopup();
    box->setCurrentIndex(row);
    selectCurrentInList(box);
    emit box->activated(row);
    if (guard) // a handler may have rebuilt the view that holds the box
        emit box->textActivated(box->itemText(row));
}

} // namespace

void ComboBoxAssistivePicks::installForApplication()
{
    qApp->installEventFilter(new ComboBoxAssistivePicks(qApp));
}

void ComboBoxAssistivePicks::follow(QComboBox* box)
{
    if (!box || box->property(kFollowed).toBool())
        return;
    box->setProperty(kFollowed, true);
    QAbstractItemView* view = box->view();
    // The pointer over the open list and the arrow keys move the current item
    // together with the selection, the current item just after it: look once
    // both have settled. A selection away from the current item was made by
    // assistive technology.
    auto* settled = new QTimer(box);
    settled->setSingleShot(true);
    settled->setInterval(0);
    connect(settled, &QTimer::timeout, box, [box, view] {
        const QModelIndexList selected = view->selectionModel()->selectedIndexes();
        if (selected.size() == 1 && selected.first() != view->currentIndex()
            && selected.first().column() == box->modelColumn())
            pick(box, selected.first().row());
    });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, settled, qOverload<>(&QTimer::start));
    connect(box, &QComboBox::currentIndexChanged, box, [box] { selectCurrentInList(box); });
    selectCurrentInList(box);
}

bool ComboBoxAssistivePicks::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish)
        follow(qobject_cast<QComboBox*>(watched));
    return QObject::eventFilter(watched, event);
}

} // namespace wisp
