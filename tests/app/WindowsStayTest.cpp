// label: windows_stay
// Every kind of window the program opens over another appears where it stays:
// on a 1024x600 screen with a panel or toolbar along the bottom, under
// openbox, fluxbox and icewm and with no window manager, each kind opened
// several times with the program idle and busy (its GUI thread stalled for
// up to 150 ms just after asking for the window, while the window manager
// frames it). A watcher on a connection of its own sees every change of each
// window's frame, and of the window inside it, from the moment it shows to
// its close: there is none. Each frame shows inside the work area (its title
// bar too), within a few pixels of the corner the program asked for.
//
// Pictures to look at: WISP_WINDOWS_STAY_SHOTS=<folder> (and
// WISP_WINDOWS_STAY_SCREEN=1366x768 for another screen) grabs the screen with
// each kind open, in English, German and Chinese, light and dark.
#include "app/ModalWindowController.h"
#include "app/ThemeManager.h"
#include "app/WindowPlacement.h"
#include "store/LanguageManager.h"
#include "restore/RollbackManager.h"
#include "ui/cloud/CloudWindows.h"
#include "ui/common/AlertBox.h"
#include "ui/common/DescriptionInputPanel.h"
#include "ui/common/Fonts.h"
#include "ui/projects/ProjectEditorWindows.h"
#include "ui/projects/ProjectsView.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/KeyboardShortcutsView.h"
#include "ui/settings/ProjectShortcutRow.h"
#include "ui/timeline/ArchivePreviewView.h"
#include "ui/timeline/BackupTimelineDeleteConfirmation.h"
#include "ui/timeline/RestoreConfirmationView.h"
#include "zip/ZipTool.h"

#include "fakes/IdleHotKeyManager.h"
#include "support/BackupTestSupport.h"
#include "support/CloudViewFixture.h"
#include "support/FrameWatcher.h"
#include "support/HeldRestore.h"
#include "support/HotKeyXServer.h"
#include "support/RestoreTestSupport.h"
#include "support/ShellXembedTray.h"
#include "support/TestEnvironment.h"
#include "support/ViewTestEnvironment.h"
#include "support/XWindowManager.h"

#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

using namespace wisp;
using namespace wisp::test;

namespace {

const QSize kNetbook(1024, 600);
// How far from the corner asked a window manager may put a frame (icewm:
// its border's width up and left).
constexpr int kFewPixels = 6;
// Rounds of every kind, each once idle and once busy.
constexpr int kRounds = 3;
// How long each window stays open: long enough for a late move to show.
constexpr int kOpenMs = 300;

// ---- the program's side: run as a child process on the parent's X server ----

struct Kind {
    const char* name;
    // Opens one window of the kind over `popover`; the window, or null.
    std::function<QWidget*()> open;
    // Closes it as the program does.
    std::function<void(QWidget*)> close;
};

QWidget* secondaryWindow() { return ModalWindowController::shared().window(); }
void closeSecondary(QWidget*) { ModalWindowController::shared().close(); }

TEST(WindowsStayProgram, OpensEveryKindManyTimes)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("WISP_WINDOWS_STAY"))
        GTEST_SKIP() << "run by WindowsStay.* on their X servers";

    ViewTestEnvironment views;
    HotKeyFakeService* service = nullptr;
    const auto hotKeys = makeIdleHotKeyManager(service);
    views.env.hotKeyManager = hotKeys.get();
    CloudViewFixture cloud;
    const QString base = TestEnvironment::makeTempDir(QStringLiteral("windows-stay"));
    const QString folder = base + QStringLiteral("/App");
    makeTree(folder, {"main.c", "src/util.c"});
    const QString archive = base + QStringLiteral("/App v1.3_2026-03-16_0900_before the refactor.zip");
    ASSERT_TRUE(ZipTool::createZipFileAtPath(archive, folder, true));
    HeldRestore held;
    held.env.projectList = {makeProject(QStringLiteral("App"), folder)};
    const ProjectPtr project = views.addProject({.name = QStringLiteral("App"), .path = folder});
    const BackupRecord record = successRecord(QStringLiteral("App"), folder, archive, QDateTime::currentDateTimeUtc());

    // The popover: where the user opens windows from (the shortcuts page's
    // set buttons open the recorder).
    KeyboardShortcutsView popover(views.env);
    popover.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    ModalWindowController::setLevel(&popover, placement::kPopoverLevel);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    popover.setGeometry(area.right() - 420, area.bottom() - 504, 400, 500);

    QPointer<DescriptionInputPanel> prompt;
    QPointer<AlertBox> alert;
    const std::vector<Kind> kinds = {
        {"restore", [&] {
             RestoreConfirmationView::present(*held.manager, snapshotOf(QStringLiteral("App"), folder, archive), false);
             return secondaryWindow();
         }, closeSecondary},
        {"editor", [&] {
             presentEditProject(project, views.env, ProjectsView::editorWidth, ProjectsView::editorHeight);
             return secondaryWindow();
         }, closeSecondary},
        {"about", [&] {
             ModalWindowController::shared().present(new AboutView, {.title = QStringLiteral("About"),
                                                                     .raiseAboveAnchor = true,
                                                                     .width = 800,
                                                                     .height = 900});
             return secondaryWindow();
         }, closeSecondary},
        {"sync-history", [&] {
             CloudWindows::showHistory(cloud.env, {});
             return secondaryWindow();
         }, closeSecondary},
        {"preview", [&] {
             ModalWindowController::shared().present(
                 new ArchivePreviewView(ArchivePreviewModel(record, ZipTool::entryNamesAtPath(archive))),
                 {.title = QStringLiteral("Archive Preview"), .width = ArchivePreviewView::windowWidth,
                  .height = ArchivePreviewView::windowHeight});
             return secondaryWindow();
         }, closeSecondary},
        {"cloud-settings", [&] {
             CloudWindows::showConfiguration(cloud.env);
             return secondaryWindow();
         }, closeSecondary},
        {"sign-in", [&] {
             CloudWindows::showSignIn(cloud.env);
             return secondaryWindow();
         }, closeSecondary},
        {"hot-key-recorder", [&] {
             if (popover.rows().isEmpty())
                 return static_cast<QWidget*>(nullptr);
             QTest::mouseClick(popover.rows().first()->findChild<QPushButton*>(QStringLiteral("setHotKeyButton")),
                               Qt::LeftButton);
             return secondaryWindow();
         }, closeSecondary},
        {"delete-confirmation", [&] {
             ModalWindowController::shared().present(new BackupTimelineDeleteConfirmation(2),
                                                     {.title = QStringLiteral("Delete Backups?"),
                                                      .width = BackupTimelineDeleteConfirmation::windowWidth,
                                                      .height = BackupTimelineDeleteConfirmation::windowHeight});
             return secondaryWindow();
         }, closeSecondary},
        {"description-prompt", [&] {
             prompt = new DescriptionInputPanel(views.prompt());
             prompt->present();
             return static_cast<QWidget*>(prompt.data());
         }, [&](QWidget*) {
             if (prompt)
                 prompt->dismiss();
         }},
        {"alert", [&] {
             alert = new AlertBox(QMessageBox::Warning, QStringLiteral("Permission Required"),
                                  QStringLiteral("Permission Required"), &popover);
             alert->setInformativeText(QStringLiteral("This app needs access to your project directories."));
             alert->addNamedButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
             alert->setAttribute(Qt::WA_DeleteOnClose);
             alert->open();
             return static_cast<QWidget*>(alert.data());
         }, [&](QWidget*) {
             if (alert)
                 alert->done(0);
         }},
    };

    // Pictures to look at (WISP_WINDOWS_STAY_SHOTS=<folder>): each kind once
    // in each look, the whole screen grabbed while it is open.
    const QString shots = qEnvironmentVariable("WISP_WINDOWS_STAY_SHOTS");
    struct Look {
        const char* language;
        const char* code;
        ThemeMode mode;
    };
    std::vector<Look> looks = {{"English", "en", ThemeMode::Light}};
    if (!shots.isEmpty()) {
        looks.clear();
        const std::pair<const char*, const char*> languages[] = {
            {"English", "en"}, {"Deutsch", "de"}, {"中文 (简体)", "zh-Hans"}};
        for (const auto& [language, code] : languages) {
            for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark})
                looks.push_back({language, code, mode});
        }
    }
    for (size_t look = 0; look < looks.size(); ++look) {
      LanguageManager::shared().setLanguage(QString::fromUtf8(looks[look].language));
      Fonts::applyApplicationFont(QString::fromLatin1(looks[look].code));
      ThemeManager::shared().setCurrentTheme(looks[look].mode);
      for (int round = 0; round < (shots.isEmpty() ? kRounds : 1); ++round) {
        for (const bool busy : {false, true}) {
            if (busy && !shots.isEmpty())
                continue;
            for (size_t k = 0; k < kinds.size(); ++k) {
                const Kind& kind = kinds[k];
                popover.show();
                popover.raise();
                popover.activateWindow();
                ASSERT_TRUE(waitUntil([&] { return popover.windowHandle() && popover.windowHandle()->isExposed(); }));
                QPointer<QWidget> window = kind.open();
                ASSERT_NE(window, nullptr) << kind.name;
                // Before the window manager has answered: where the program
                // asked for the frame.
                const QPoint asked = window->pos();
                // 0 to 150 ms, spread over the kinds and rounds.
                const int stallMs = busy ? int((round * 37 + k * 53) % 151) : 0;
                QThread::msleep(stallMs);
                EXPECT_TRUE(waitUntil([&] { return !window || window->windowHandle()->isExposed(); }))
                    << kind.name << " never showed";
                spinEventLoop(kOpenMs);
                ASSERT_NE(window, nullptr) << kind.name << " closed by itself";
                if (!shots.isEmpty()) {
                    const QString file = QStringLiteral("%1/%2-%3-%4-%5.png")
                                             .arg(shots, qEnvironmentVariable("WISP_WINDOWS_STAY_DESKTOP"),
                                                  QString::fromLatin1(looks[look].code),
                                                  themeModeRawValue(looks[look].mode), QString::fromLatin1(kind.name));
                    EXPECT_TRUE(grabXScreen(qgetenv("DISPLAY"), file)) << file.toStdString();
                }
                std::printf("STAY %s %llu %d %d %d\n", kind.name, static_cast<unsigned long long>(window->winId()),
                            asked.x(), asked.y(), stallMs);
                std::fflush(stdout);
                kind.close(window);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                processPendingEvents();
            }
        }
      }
    }
}

// ---- the desktop's side ----

enum class Desktop { NoWindowManager, Openbox, Fluxbox, Icewm };

std::string desktopName(Desktop desktop)
{
    switch (desktop) {
    case Desktop::NoWindowManager: return "no_window_manager";
    case Desktop::Openbox: return "openbox";
    case Desktop::Fluxbox: return "fluxbox";
    case Desktop::Icewm: return "icewm";
    }
    return "";
}

class WindowsStay : public ::testing::TestWithParam<Desktop> {};

TEST_P(WindowsStay, EachWindowShowsWhereItStaysInsideTheWorkArea)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "the program's own run";
    if (!HotKeyXServer::wanted())
        GTEST_SKIP() << "DISPLAY is not set";
    const Desktop desktop = GetParam();
    const std::string name = desktopName(desktop);
    // Another screen for pictures to look at (WISP_WINDOWS_STAY_SCREEN=1366x768).
    const QStringList asked = qEnvironmentVariable("WISP_WINDOWS_STAY_SCREEN").split(QLatin1Char('x'));
    const QSize kScreen = asked.size() == 2 ? QSize(asked[0].toInt(), asked[1].toInt()) : kNetbook;
    const QString shots = qEnvironmentVariable("WISP_WINDOWS_STAY_SHOTS");
    HotKeyXServer server(kScreen);
    ASSERT_TRUE(server.isPrivate());
    std::optional<XWindowManager> manager;
    std::optional<BottomPanel> panel;
    if (desktop != Desktop::NoWindowManager) {
        const auto kind = desktop == Desktop::Openbox   ? XWindowManager::Kind::Openbox
                          : desktop == Desktop::Fluxbox ? XWindowManager::Kind::Fluxbox
                                                        : XWindowManager::Kind::Icewm;
        manager.emplace(server.display(), kind);
        ASSERT_TRUE(manager->isRunning()) << name << " did not take the screen";
        // openbox has no panel of its own; fluxbox and icewm keep their bars
        // out of the work area.
        if (desktop == Desktop::Openbox)
            panel.emplace(server.display());
    }
    if (desktop != Desktop::NoWindowManager) {
        ASSERT_TRUE(waitUntil([&] { return workArea(server.display()).height() < kScreen.height(); }, 10000))
            << name << ": no panel keeps its room";
    }
    const QRect area = workArea(server.display());

    FrameWatcher watcher(server.display());
    ASSERT_TRUE(watcher.isWatching());
    QProcessEnvironment env = programEnvironment(server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("WISP_WINDOWS_STAY"), QStringLiteral("1"));
    if (!shots.isEmpty()) {
        env.insert(QStringLiteral("WISP_WINDOWS_STAY_SHOTS"), shots);
        env.insert(QStringLiteral("WISP_WINDOWS_STAY_DESKTOP"),
                   QStringLiteral("%1-%2x%3")
                       .arg(QString::fromStdString(name))
                       .arg(kScreen.width())
                       .arg(kScreen.height()));
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=WindowsStayProgram.OpensEveryKindManyTimes")});
    ASSERT_TRUE(program.waitForStarted());
    const bool finished = program.waitForFinished(budgetMs(240'000));
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    if (!finished)
        program.kill();
    watcher.stop();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString() << errors.toStdString();

    const QRegularExpression line(QStringLiteral("^STAY (\\S+) (\\d+) (-?\\d+) (-?\\d+) (\\d+)$"),
                                  QRegularExpression::MultilineOption);
    int windows = 0;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ++windows;
        const QPoint asked(m.captured(3).toInt(), m.captured(4).toInt());
        const std::string what = name + ", " + m.captured(1).toStdString() + ", busy " + m.captured(5).toStdString() +
                                 " ms, asked at " + std::to_string(asked.x()) + "," + std::to_string(asked.y());
        const FrameWatcher::Life life = watcher.lifeOf(uint32_t(m.captured(2).toULongLong()));
        ASSERT_TRUE(life.shown) << what;
        EXPECT_EQ(life.changes, QStringList()) << what;
        const QRect frame = life.frameAtMap;
        const std::string at = " (the frame at " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " " +
                               std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + ")";
        EXPECT_LE((frame.topLeft() - asked).manhattanLength(), kFewPixels) << what << at;
        EXPECT_GE(frame.top(), area.top()) << what << at << ": the title bar above the work area";
        EXPECT_TRUE(area.contains(frame)) << what << at << " not inside the work area " << area.x() << ","
                                          << area.y() << " " << area.width() << "x" << area.height();
        // In the middle of the work area, or at its top where it takes all
        // the height (About opens beside the popover, the alert over it). A
        // window manager that does not tell the frame before the first
        // window maps (fluxbox) has that one placed for the allowance.
        if (m.captured(1) != QLatin1String("about") && m.captured(1) != QLatin1String("alert")) {
            const QMargins slack = placement::kFrameAllowance + QMargins(kFewPixels, kFewPixels, 0, 0);
            const QPoint off = (frame.topLeft() + QPoint(frame.width() / 2, frame.height() / 2)) -
                               (area.topLeft() + QPoint(area.width() / 2, area.height() / 2));
            EXPECT_LE(std::abs(off.x()), slack.left()) << what << at << ": not in the middle";
            EXPECT_TRUE(std::abs(off.y()) <= slack.top() / 2 || frame.top() - area.top() <= slack.left())
                << what << at << ": not in the middle";
        }
    }
    if (shots.isEmpty()) {
        EXPECT_EQ(windows, kRounds * 2 * 11) << output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowsStay,
                         ::testing::Values(Desktop::NoWindowManager, Desktop::Openbox, Desktop::Fluxbox,
                                           Desktop::Icewm),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return desktopName(info.param); });

} // namespace
