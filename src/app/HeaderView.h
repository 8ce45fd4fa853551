#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QMenu;

namespace wisp {

class AppState;
class HeaderMenu;

// The popover's title bar: the brand mark, name and subtitle on the left; the
// number of registered projects and the options menu ("⋯") on the right.
class HeaderView : public QWidget {
    Q_OBJECT
public:
    // `projectsCountText` gives the projects badge's text ("3 projects").
    HeaderView(AppState* appState, HeaderMenu* menu, std::function<QString()> projectsCountText,
               QWidget* parent = nullptr);

    QToolButton* optionsButton() const { return m_options; }
    QMenu* optionsMenu() const { return m_menu; }
    QString projectsCountText() const;

public slots:
    // Texts and icons again (language or theme change).
    void retranslate();
    void refreshProjectsCount();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateIcons();

    std::function<QString()> m_countText;
    QLabel* m_brand = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_folderIcon = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_options = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace wisp
