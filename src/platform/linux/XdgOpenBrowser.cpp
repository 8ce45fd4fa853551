#include "platform/linux/XdgOpenBrowser.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace wisp {

namespace {

constexpr qsizetype keptOutput = 300;

} // namespace

XdgOpenBrowser::XdgOpenBrowser(QString program, int settleMs) : m_program(std::move(program)), m_settleMs(settleMs) {}

void XdgOpenBrowser::openUrl(const QUrl& url, Completion done)
{
    // Reported once, whichever of exit, start failure and settling comes
    // first, and always from the event loop (a start failure may be seen
    // inside start()).
    auto once = std::make_shared<Completion>(std::move(done));
    auto finish = [once](bool opened, const QString& problem) {
        if (!*once)
            return;
        Completion report = std::move(*once);
        *once = nullptr;
        QTimer::singleShot(0, [report = std::move(report), opened, problem] { report(opened, problem); });
    };

    const QString program =
        m_program.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : m_program;
    if (program.isEmpty()) {
        finish(false, QStringLiteral("xdg-open is not installed"));
        return;
    }

    // An opener that outlives the settling keeps running (some wait for the
    // browser they started) and deletes itself when it ends; the application
    // owns it, so one still running when the app quits is ended with it (the
    // browser it started is a process of its own and stays).
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // The output is read as it comes (a full pipe would stall a browser that
    // talks a lot); the end of it goes into the log line of a failure.
    auto output = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, output] {
        output->append(process->readAllStandardOutput());
        if (output->size() > keptOutput)
            *output = output->right(keptOutput);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, program, finish](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        finish(false, program + QStringLiteral(" could not be started: ") + process->errorString());
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, program, finish, output](int code, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && code == 0)
                             finish(true, QString());
                         else if (status == QProcess::NormalExit)
                             finish(false, QStringLiteral("%1 ended with status %2: %3")
                                               .arg(program)
                                               .arg(code)
                                               .arg(QString::fromLocal8Bit(*output).trimmed()));
                         else
                             finish(false, program + QStringLiteral(" crashed"));
                         process->deleteLater();
                     });
    QTimer::singleShot(m_settleMs, process, [finish] { finish(true, QString()); });
    process->start();
}

} // namespace wisp
