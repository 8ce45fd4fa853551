#pragma once

#include <QScrollArea>

class QPropertyAnimation;
class QVBoxLayout;

namespace wisp {

// A tab's scrolling body: a column of sections 16 px apart inside a 20 px
// inset, scrolling vertically only. Every time it comes on screen it glides
// back to its top (0.1 s later, in 0.3 s), so a tab opens at its header. Tab
// scrolls the control it moves to into view; the focus moving on because its
// control went away (a banner dismissed, a button busy) leaves the page where
// the user had it.
class ScrollPage : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollPage(QWidget* parent = nullptr);

    // Add the sections here.
    QVBoxLayout* column() const { return m_column; }
    QWidget* body() const { return m_body; }
    void scrollToTop(bool animated = true);

protected:
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* m_body;
    QVBoxLayout* m_column;
    QPropertyAnimation* m_glide;
};

} // namespace wisp
