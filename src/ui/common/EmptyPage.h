#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace wisp {

// A page with nothing but a title: stands in for a view this build lacks.
class EmptyPage : public QWidget {
    Q_OBJECT
public:
    // `titleKey` is looked up in the current language.
    explicit EmptyPage(const QString& titleKey, QWidget* parent = nullptr);

    QString titleKey() const { return m_titleKey; }
    QString titleText() const;

private:
    QString m_titleKey;
    QLabel* m_title = nullptr;
};

} // namespace wisp
