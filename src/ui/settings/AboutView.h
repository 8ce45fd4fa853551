#pragma once

#include "app/ModalWindowController.h"

#include <QWidget>

class QPushButton;

namespace wisp {

class ScrollPage;

// The About window: the mark, name, version and tagline; the key features in
// two columns; the legal notice with the web site, terms, privacy and support
// links. Follows a language switch while it is open.
class AboutView : public QWidget, public ScrollingWindowContent {
    Q_OBJECT
public:
    explicit AboutView(QWidget* parent = nullptr);

private:
    void build();
    QWidget* appInfo(QWidget* parent);
    QWidget* features(QWidget* parent);
    QWidget* copyright(QWidget* parent);
    QPushButton* link(const QString& text, const QUrl& url, const char* name, QWidget* parent);

    ScrollPage* m_page = nullptr;
};

} // namespace wisp
