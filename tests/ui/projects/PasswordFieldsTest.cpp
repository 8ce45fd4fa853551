// label: polish
// The editor's password block: the strength meter of a project opened for
// editing starts empty, and the masked fields show bullets of the text's size.
#include "ui/projects/ProjectConfigurationModel.h"
#include "ui/projects/ProjectSecuritySection.h"

#include "app/AppStyle.h"
#include "store/LanguageManager.h"

#include "support/TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace wisp;
using namespace wisp::test;

namespace {

TEST(PasswordMeter, OpensEmptyForAStoredPasswordAndFollowsTyping)
{
    auto project = std::make_shared<Project>();
    project->name = QStringLiteral("Shop");
    BackupConfiguration config;
    config.usePassword = true;
    config.password = QStringLiteral("Corr3ct-Horse!");
    setBackupConfiguration(*project, config);
    ProjectConfigurationModel model(ProjectConfigurationModel::Mode::edit, project);
    ProjectSecuritySection section(model);
    section.show();
    processPendingEvents();

    auto* level = section.findChild<QLabel*>("passwordStrengthLevel");
    auto* meter = section.findChild<QProgressBar*>("passwordStrengthMeter");
    auto* field = section.findChild<QLineEdit*>("passwordField");
    ASSERT_TRUE(level && meter && field);
    EXPECT_EQ(field->text(), config.password); // the stored password is there...
    EXPECT_EQ(level->text(), localized(QStringLiteral("password_none"))); // ...but not rated until edited
    EXPECT_EQ(meter->value(), 0);
    section.refresh(); // a later refresh rates nothing either
    EXPECT_EQ(level->text(), localized(QStringLiteral("password_none")));

    QTest::keyClick(field, Qt::Key_Exclam);
    EXPECT_EQ(level->text(), localized(QStringLiteral("password_strong")));
    EXPECT_EQ(meter->value(), 3);
}

TEST(PasswordField, BulletsAreNoTallerThanTheTextsSmallLetters)
{
    AppStyle style;
    QLineEdit field;
    field.setStyle(&style);
    field.setEchoMode(QLineEdit::Password);
    field.setFocusPolicy(Qt::NoFocus); // no text cursor among the bullets
    field.setText(QStringLiteral("secret"));
    field.resize(200, 30);
    field.show();
    processPendingEvents();
    const QImage picture = field.grab().toImage();
    // The rows the text's ink covers, inside the frame.
    const QRect inside = field.rect().adjusted(3, 3, -3, -3);
    const QRgb ground = picture.pixel(inside.right() - 2, inside.center().y());
    int top = -1, bottom = -1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x < inside.center().x(); ++x) {
            if (qGray(picture.pixel(x, y)) < qGray(ground) - 80) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    ASSERT_GE(top, 0) << "no bullets drawn";
    EXPECT_LE(bottom - top + 1, field.fontMetrics().xHeight() + 1);
}

} // namespace
