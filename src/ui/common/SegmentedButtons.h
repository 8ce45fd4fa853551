#pragma once

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace wisp {

// A row of exclusive choices drawn as one outlined rounded bar with its
// segments side by side (the checked one raised: the field colour, outlined
// in the accent, its text bold). Each segment is a checkable button with its text as
// accessible name.
class SegmentedButtons : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedButtons(QWidget* parent = nullptr);

    // Replaces the texts (keeps the segments when the count matches).
    void setTexts(const QStringList& texts);
    int currentIndex() const;
    void setCurrentIndex(int index); // no signal
    QAbstractButton* segment(int index) const;

signals:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* m_group = nullptr;
    bool m_settingIndex = false; // setCurrentIndex() at work: no signal
};

} // namespace wisp
