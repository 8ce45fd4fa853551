/*
 * Holds the state of one restore attempt and derives from it what a window shows: texts, progress,
 * and the main button's title, colour and availability. The caller drives it with restoreStarted()
 * and then restoreFinished(); a retry goes through the same pair again. The order of these calls
 * is not checked here.
 */
#include "ui/timeline/RestoreConfirmationModel.h"

#include "restore/RestoreFailureText.h"
#include "store/LanguageManager.h"
#include "util/ByteCountFormatter.h"
#include "util/DateTextFormatter.h"
#include "util/SafeFormatter.h"

namespace wisp {

RestoreConfirmationModel::RestoreConfirmationModel(ProjectSnapshot snapshot, bool encrypted)
    : m_snapshot(std::move(snapshot)), m_encrypted(encrypted)
{
}

std::optional<QString> RestoreConfirmationModel::passwordToPass() const
{
    // An empty field becomes "no password" rather than an empty one, so the restore can tell the
    // two apart.
    if (m_password.isEmpty())
        return std::nullopt;
    return m_password;
}

void RestoreConfirmationModel::restoreStarted()
{
    m_state = State::Restoring;
    m_failureText.clear();
}

void RestoreConfirmationModel::restoreFinished(bool success, const std::optional<QString>& failureText)
{
    m_state = success ? State::Succeeded : State::Failed;
    // A text passed along with a success is dropped. A failure without a text stores an empty
    // string, which keeps the reason line hidden.
    m_failureText = success ? QString() : failureText.value_or(QString());
}

QStringList RestoreConfirmationModel::detailLines() const
{
    QStringList lines{
        format(localized(QStringLiteral("rollback_confirm_project")), m_snapshot.projectName),
        format(localized(QStringLiteral("rollback_confirm_time")),
               DateTextFormatter::mediumDateShortTime(m_snapshot.timestamp)),
        format(localized(QStringLiteral("rollback_confirm_size")), formatByteCountKBToGB(m_snapshot.fileSize)),
    };
    // The number of lines depends only on the snapshot, which is fixed at construction. The window
    // relies on this: it makes its labels once and refills them by position, with the project
    // first.
    if (m_snapshot.description)
        lines.append(format(localized(QStringLiteral("rollback_confirm_description")), *m_snapshot.description));
    return lines;
}

QString RestoreConfirmationModel::statusText(const std::optional<QString>& managerStatus) const
{
    switch (m_state) {
    case State::Ready:
        return {};
    case State::Restoring:
        // The manager's status counts only in this state, so a status left from an earlier restore
        // cannot show before the start or after the end.
        return managerStatus ? *managerStatus : localized(QStringLiteral("rollback_status_starting"));
    case State::Succeeded:
        return localized(QStringLiteral("rollback_status_completed"));
    case State::Failed:
        return localized(QStringLiteral("rollback_status_failed"));
    }
    return {};
}

QStringList RestoreConfirmationModel::failureTextsToMakeRoomFor() const
{
    return RestoreFailureText::everyText();
}

std::optional<RestoreFailureText::NamePlace> RestoreConfirmationModel::failureTextName() const
{
    return RestoreFailureText::nameIn(m_failureText);
}

float RestoreConfirmationModel::progress(float managerProgress) const
{
    switch (m_state) {
    case State::Ready:
        return 0.0f;
    case State::Restoring:
        // Passed on without clamping. The window scales it to a bar of 1000 steps and rounds, so
        // 0.25 becomes 250.
        return managerProgress;
    case State::Succeeded:
    case State::Failed:
        break;
    }
    // A failed restore fills the bar too; colour and text tell it from a success.
    return 1.0f;
}

QString RestoreConfirmationModel::mainButtonTitle() const
{
    switch (m_state) {
    case State::Succeeded:
        return localized(QStringLiteral("rollback_confirm_close"));
    case State::Failed:
        return localized(QStringLiteral("rollback_confirm_retry"));
    case State::Ready:
    case State::Restoring:
        break;
    }
    // While restoring, the button keeps the title it had when ready, but is disabled.
    return localized(QStringLiteral("rollback_confirm_restore"));
}

Tint RestoreConfirmationModel::mainButtonTint() const
{
    switch (m_state) {
    case State::Succeeded:
        return Tint::Green;
    case State::Failed:
        return Tint::Red;
    case State::Ready:
    case State::Restoring:
        break;
    }
    return Tint::Orange;
}

bool RestoreConfirmationModel::mainButtonEnabled() const
{
    switch (m_state) {
    case State::Ready:
        // An unencrypted snapshot is ready at once. An encrypted one with an empty field gives
        // false, and the first typed character turns it to true; the password itself is not tested
        // here.
        return !m_encrypted || !m_password.isEmpty();
    case State::Restoring:
        return false;
    case State::Succeeded:
    case State::Failed:
        break;
    }
    return true;
}

} // namespace wisp
