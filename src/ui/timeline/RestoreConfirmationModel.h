#pragma once

#include "restore/ProjectSnapshot.h"
#include "restore/RestoreFailureText.h"
#include "ui/common/Tints.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace wisp {

// What the restore confirmation window shows of one snapshot and of the
// restore it starts, and the rules of its buttons. Texts are looked up on
// every call, so the window follows a change of language.
class RestoreConfirmationModel {
public:
    enum class State { Ready, Restoring, Succeeded, Failed };

    RestoreConfirmationModel(ProjectSnapshot snapshot, bool encrypted);

    const ProjectSnapshot& snapshot() const { return m_snapshot; }
    // The password block is shown, and a password is asked for, only then.
    bool isEncrypted() const { return m_encrypted; }
    State state() const { return m_state; }

    // Make a safety archive of the current folder first (on by default).
    bool createBackup() const { return m_createBackup; }
    void setCreateBackup(bool on) { m_createBackup = on; }
    const QString& password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    // What the restore is given: none while the field is empty.
    std::optional<QString> passwordToPass() const;

    // Ready or Failed -> Restoring; a retry drops the last failure's text.
    void restoreStarted();
    // Restoring -> Succeeded or Failed, with the restore's failure text when
    // it failed. A restore the manager refused ends here at once, with false
    // and no text of its own.
    void restoreFinished(bool success, const std::optional<QString>& failureText = std::nullopt);

    // Project, time, size and, when the snapshot has one, description.
    QStringList detailLines() const;

    bool showsStatusBlock() const { return m_state != State::Ready; }
    // The manager's status while it has one, else the window's own.
    QString statusText(const std::optional<QString>& managerStatus) const;
    // Why the restore failed, below the failed line: only in the failed
    // state, and only when the restore told why.
    bool showsFailureText() const { return m_state == State::Failed && !m_failureText.isEmpty(); }
    const QString& failureText() const { return m_failureText; }
    // Where the entry's name is in failureText(), when it names one: the
    // part shortened when the text needs more than the room kept.
    std::optional<RestoreFailureText::NamePlace> failureTextName() const;
    // Every text a restore can fail with (a name of the longest ordinary
    // length in those that hold one): the room the failure text keeps from
    // the start.
    QStringList failureTextsToMakeRoomFor() const;
    // The manager's while restoring; a full bar once the restore has ended.
    float progress(float managerProgress) const;

    bool showsCancel() const { return m_state == State::Ready; }
    // Restore (orange), Close (green) after a success, Retry (red) after a
    // failure.
    QString mainButtonTitle() const;
    Tint mainButtonTint() const;
    // Off while restoring, and before the first attempt while an encrypted
    // snapshot has no password typed; a retry needs none.
    bool mainButtonEnabled() const;
    // The main button closes the window (after a success) instead of
    // starting a restore.
    bool mainButtonCloses() const { return m_state == State::Succeeded; }

private:
    ProjectSnapshot m_snapshot;
    bool m_encrypted = false;
    State m_state = State::Ready;
    bool m_createBackup = true;
    QString m_password;
    QString m_failureText;
};

} // namespace wisp
