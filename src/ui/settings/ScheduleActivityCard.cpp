/*
 * Shows a commit as the trigger of activity-based backups, with a checked, disabled box and an
 * explanation under it; it is built once from localized texts and neither reads nor changes a
 * configuration.
 */
#include "ui/settings/ScheduleActivityCard.h"

#include "store/LanguageManager.h"

#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace wisp {

ScheduleActivityCard::ScheduleActivityCard(QWidget* parent)
    : SettingsCard(localized(QStringLiteral("schedule_activity_trigger")), parent)
{
    setObjectName(QStringLiteral("scheduleActivityCard"));
    addWidget(heading(localized(QStringLiteral("schedule_trigger_conditions")), this));
    auto* trigger = new QWidget(this);
    auto* column = new QVBoxLayout(trigger);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const QString gitCommit = localized(QStringLiteral("schedule_git_commit"));
    // The one trigger there is: shown on, not changeable.
    auto* toggle = new QCheckBox(gitCommit, trigger);
    toggle->setObjectName(QStringLiteral("scheduleGitCommitTrigger"));
    toggle->setAccessibleName(gitCommit);
    toggle->setChecked(true);
    toggle->setEnabled(false);
    column->addWidget(toggle);
    auto* description = caption(localized(QStringLiteral("schedule_git_commit_desc")), trigger);
    QStyleOptionButton option;
    option.initFrom(toggle);
    // Indents the explanation to start under the box's text: the left margin is the indicator's
    // width plus the gap before the label, so 16 and 6 would give 22. Both are asked of the style,
    // as they differ between styles.
    description->setContentsMargins(style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, toggle)
                                        + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, toggle),
                                    0, 0, 0);
    column->addWidget(description);
    addWidget(trigger);
}

} // namespace wisp
