#pragma once

#include "triggers/DescriptionInputWindow.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QPropertyAnimation;

namespace wisp {

class DescriptionInputManager;

// The description prompt's window: a titled, closable panel of 400 x 420 that
// stays on top and takes the keyboard focus; asked for from one of our windows,
// it is transient for that window, which gets the keyboard back when it closes. It shows the manager's state and
// reports the user's choice; the manager decides what happens. Return in the
// field and Confirm ask to confirm; Skip, Escape and the close box ask to
// cancel.
class DescriptionInputPanel : public DescriptionInputWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 420;
    static constexpr int kMargin = 24;

    explicit DescriptionInputPanel(DescriptionInputManager& manager, QWidget* parent = nullptr);
    ~DescriptionInputPanel() override;

    // Centres the panel, frame and all, in the work area of the screen under
    // the pointer (placed once, before it maps), shows it, brings it to the
    // front and focuses the text field (again 0.1 s later, once the window
    // manager has mapped it).
    void present() override;
    // Closes the panel without asking to cancel (the manager closing it).
    void dismiss() override;

    // For tests and screenshots.
    QLineEdit* textField() const { return m_field; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* confirmButton() const { return m_confirm; }
    QWidget* previewSection() const { return m_previewSection; }
    QLabel* previewLabel() const { return m_preview; }
    QScrollArea* previewScrollArea() const { return m_previewScroll; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void applyFonts();
    void applyTexts();
    void fitHeights();
    void applyTint();
    void refreshPreview();
    void scrollPreviewToEnd();

    DescriptionInputManager& m_manager;
    QPointer<QWidget> m_opener; // the window of ours it was asked from
    bool m_dismissing = false;
    bool m_keepPreviewEnd = false;

    QLabel* m_headerIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_cardCaption = nullptr;
    QWidget* m_card = nullptr;
    QLabel* m_cardIcon = nullptr;
    QLabel* m_cardName = nullptr;
    QLabel* m_fieldLabel = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_help = nullptr;
    QWidget* m_previewSection = nullptr;
    QLabel* m_previewTitle = nullptr;
    QScrollArea* m_previewScroll = nullptr;
    QLabel* m_preview = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_confirm = nullptr;

    QTimer* m_scrollDelay = nullptr;
    QTimer* m_clockTick = nullptr;
    QPropertyAnimation* m_scrollAnimation = nullptr;
};

} // namespace wisp
