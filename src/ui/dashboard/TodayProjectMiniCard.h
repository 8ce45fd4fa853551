#pragma once

#include "store/Entities.h"
#include "ui/common/Card.h"

#include <QDateTime>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace wisp {

class ElidedLabel;
class Pill;
class TintButton;
class VersionPill;

// One project of today's top-projects row: name and version, hot key, a red
// dot while it is at risk, its last backup and last change (ages refreshed
// every 30 s), and the buttons that back it up and show its newest archive.
// The card reports presses; the dashboard acts on them.
class TodayProjectMiniCard : public Card {
    Q_OBJECT
public:
    static constexpr int kTickMs = 30'000;

    TodayProjectMiniCard(ProjectPtr project, const std::optional<QDateTime>& lastActivity, bool isRisky,
                         QWidget* parent = nullptr);

    const ProjectPtr& project() const { return m_project; }
    void setLastActivity(const std::optional<QDateTime>& lastActivity);
    void setRisky(bool risky);
    bool isRisky() const { return m_risky; }
    // Texts against `now` (the card's own clock calls it every 30 s).
    void refresh(const QDateTime& now);

signals:
    void backupRequested(const ProjectPtr& project);
    void showInFolderRequested(const ProjectPtr& project);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButtons();

    ProjectPtr m_project;
    std::optional<QDateTime> m_lastActivity;
    QDateTime m_now;
    bool m_risky = false;
    QWidget* m_riskDot;
    ElidedLabel* m_name;
    VersionPill* m_version = nullptr;
    Pill* m_hotKey;
    QLabel* m_lastBackup;
    QLabel* m_activity;
    QHBoxLayout* m_buttons;
    TintButton* m_backup;
    TintButton* m_reveal;
};

} // namespace wisp
