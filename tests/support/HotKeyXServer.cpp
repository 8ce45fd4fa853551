/*
 * Starts a private Xvfb process for a test and keeps it for the object's lifetime, or falls back
 * to the display named in the environment. The constructor reads the display number from the
 * server's standard output and proves it with a connection before it keeps the process. So a held
 * process means a server that has answered, and the destructor stops only that one.
 */
#include "support/HotKeyXServer.h"

#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <xcb/xcb.h>

namespace wisp::test {

namespace {

bool canConnect(const QByteArray& display)
{
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for, and the object is released in both cases.
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return ok;
}

} // namespace

HotKeyXServer::HotKeyXServer(QSize size)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardErrorFile(QProcess::nullDevice());
    // -displayfd 1: the server picks a free display and writes its number.
    // -noreset: a server resets when its last client leaves (the check below
    // is one), and refuses connections while it does.
    process->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                           QStringLiteral("-noreset")});
    if (process->waitForStarted(budgetMs(5000))) {
        QByteArray number;
        QDeadlineTimer deadline(budgetMs(10000));
        // The number can arrive in pieces, and only the newline proves it complete: "1" read out
        // of "12\n" would name another server's display.
        while (!number.contains('\n') && !deadline.hasExpired() && process->state() == QProcess::Running) {
            process->waitForReadyRead(100);
            number += process->readAllStandardOutput();
        }
        number = number.trimmed();
        if (!number.isEmpty() && canConnect(':' + number)) {
            m_display = ':' + number;
            m_process = std::move(process);
            return;
        }
        process->kill();
        process->waitForFinished(budgetMs(5000));
    }
    // Reached when Xvfb did not start, wrote no number or refused the connection. m_process stays
    // null, so the destructor leaves the shared server running.
    m_display = qgetenv("DISPLAY");
}

HotKeyXServer::~HotKeyXServer()
{
    if (m_process) {
        m_process->terminate();
        if (!m_process->waitForFinished(budgetMs(5000))) {
            m_process->kill();
            m_process->waitForFinished(budgetMs(5000));
        }
    }
}

bool HotKeyXServer::xdotool(const QByteArray& display, const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("xdotool"), args);
    // Also false when xdotool could not be started.
    if (!process.waitForFinished(budgetMs(10000)))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace wisp::test
