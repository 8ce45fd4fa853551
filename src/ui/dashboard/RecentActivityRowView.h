#pragma once

#include "ui/common/Tints.h"
#include "ui/dashboard/RecentActivitiesModel.h"

#include <QAbstractButton>
#include <QDateTime>

class QLabel;
class QMenu;

namespace wisp {

class FileRevealer;

class ElidedLabel;
class Pill;

// One recent backup or restore: kind icon, project and version, age and kind,
// archive name, size, encryption and description. A click asks for the
// activity's place to be shown (a button to screen readers, whose "show menu"
// opens the context menu); the context menu copies the archive's name or
// path or opens the folder that holds it (all off without an archive).
class RecentActivityRowView : public QAbstractButton {
    Q_OBJECT
public:
    RecentActivityRowView(const RecentActivity& activity, const QDateTime& now, FileRevealer& revealer,
                          QWidget* parent = nullptr);

    const RecentActivity& activity() const { return m_activity; }
    void setNow(const QDateTime& now);
    // Drawn highlighted: the pointer is over it.
    bool isHovered() const { return m_hovered; }

    // The kind's symbol and tint.
    static QString symbolFor(const RecentActivity& activity);
    static Tint tintFor(const RecentActivity& activity);
    static QString typeKey(const RecentActivity& activity);

    // The context menu (the caller owns it).
    QMenu* makeMenu(QWidget* parent) const;
    // Opens the context menu at a point on the screen (a right click, the
    // menu key, or a screen reader's "show menu").
    void popUpMenu(const QPoint& globalPos);
    void copyFileName() const;
    void copyFullPath() const;
    void openParentFolder() const;

signals:
    void activated(const RecentActivity& activity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    RecentActivity m_activity;
    FileRevealer& m_revealer;
    Pill* m_age;
    bool m_hovered = false;
};

} // namespace wisp
