#pragma once

#include <QObject>

class QComboBox;

namespace wisp {

// Screen readers pick an item of a combo box's list by selecting it (the
// list item's Toggle action), which a QComboBox ignores: it only takes a
// click or Return in its open list. These make such a selection the pick a
// click would make: the list closes, the item becomes current and
// activated() is emitted.
class ComboBoxAssistivePicks final : public QObject {
    Q_OBJECT
public:
    // Every combo box of the application, as each is first shown.
    static void installForApplication();
    static void follow(QComboBox* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace wisp
