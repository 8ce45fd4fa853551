// label: projects_view
#include "ui/projects/ProjectConfigurationModel.h"

#include "store/LanguageManager.h"
#include "util/Clock.h"

#include "ui/projects/ProjectStoreFixture.h"

#include <QApplication>
#include <QWidget>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace wisp;
using Mode = ProjectConfigurationModel::Mode;
using SaveResult = ProjectConfigurationModel::SaveResult;

namespace {

// Checks the model behind the project editor: how it rates passwords, what it opens with, when it
// allows a save, how it previews the zip name, and what it writes to the store or refuses to
// write. The TEST cases need no store; where they edit a project, it is an in-memory one built by
// projectWith(). The TEST_F cases change the model's public fields, hand the fixture's DataManager
// to save() or deleteProject(), and then compare the Project objects. DataManager's project list
// changes through the event loop, so those cases poll with waitUntil() or run
// processPendingEvents() before they read it.
ProjectPtr projectWith(const std::optional<QByteArray>& configData)
{
    auto p = std::make_shared<Project>();
    p->id = QUuid::createUuid();
    p->name = QStringLiteral("App");
    p->path = QStringLiteral("/src/app");
    p->isActive = false;
    p->backupConfigData = configData;
    return p;
}

// The password may be empty while protection stays on; CanSave relies on that for its row with an
// empty stored password.
BackupConfiguration protectedWith(const QString& password)
{
    BackupConfiguration c;
    c.usePassword = true;
    c.password = password;
    return c;
}

} // namespace

// The numbers beside the rows are points. They fit one point each for reaching 8 characters,
// reaching 12, and containing a lowercase letter, an uppercase letter, a digit and any other
// character. "Abcdef1!" gets 5: one for its 8 characters and four for its classes. 1 or 2 points
// rate weak, 3 or 4 medium, 5 or 6 strong, and an empty password rates none.
TEST(PasswordStrength, RatesLengthAndCharacterClasses)
{
    // The two emoji rows pin down how length is counted. "Ab1!x" plus two emoji has all four
    // classes but 7 characters, so 4 points and medium; one more letter makes 8 characters, 5
    // points and strong. Counting UTF-16 units would give the first one 9 and rate it strong too.
    const struct { QString password; PasswordStrength expected; } cases[] = {
        {"", PasswordStrength::none},
        {"abc", PasswordStrength::weak},                       // 1
        {"abcdefgh", PasswordStrength::weak},                  // 2
        {"Abcdefg1", PasswordStrength::medium},                // 4
        {"Abcdef1!", PasswordStrength::strong},                // 5
        {"abcdefghijkl", PasswordStrength::medium},            // 3
        {"ABCDEFGHIJK1", PasswordStrength::medium},            // 4
        {"Abcdefghij1!x", PasswordStrength::strong},           // 6
        {QString::fromUtf8("\u00e9\u00e9\u00e9\u00e9\u00e9"), PasswordStrength::weak},  // only "anything else"
        // Seven user-perceived characters, nine UTF-16 units: not 8 long.
        {QString::fromUtf8("Ab1!x\U0001F600\U0001F600"), PasswordStrength::medium},
        {QString::fromUtf8("Ab1!xy\U0001F600\U0001F600"), PasswordStrength::strong},
    };
    for (const auto& c : cases)
        EXPECT_EQ(evaluatePasswordStrength(c.password), c.expected) << c.password.toStdString();
}

TEST(PasswordStrength, RawValuesKeysAndMeter)
{
    // The lookup is exact, capital letter included. Unknown text gives no value, which is
    // different from PasswordStrength::none, so a caller has to handle both.
    EXPECT_EQ(passwordStrengthFromRawValue("Medium"), PasswordStrength::medium);
    EXPECT_FALSE(passwordStrengthFromRawValue("medium"));
    EXPECT_FALSE(passwordStrengthFromRawValue(""));
    EXPECT_EQ(levelTextKey(PasswordStrength::none), "password_none");
    EXPECT_EQ(levelTextKey(PasswordStrength::strong), "password_strong");
    EXPECT_EQ(barValue(PasswordStrength::weak), 1);
    // An empty password has no tint at all, so code that colours the meter must cope with a
    // missing value.
    EXPECT_EQ(levelTint(PasswordStrength::none), std::nullopt);
    EXPECT_EQ(levelTint(PasswordStrength::medium), Tint::Orange);
}

TEST(ProjectConfigurationModel, OpensWithTheProjectsValues)
{
    // Add mode takes no project, so the fields come from defaults, and a new project starts out
    // active.
    const ProjectConfigurationModel add(Mode::add, nullptr);
    EXPECT_TRUE(add.projectName.isEmpty());
    EXPECT_TRUE(add.isActive);
    EXPECT_EQ(add.backupConfig, BackupConfiguration());
    EXPECT_EQ(add.titleKey(), "add_project_title");

    BackupConfiguration stored = protectedWith("s3cret");
    stored.destinationPath = "/backups";
    // The configuration passes through its JSON form here, so the comparison with `stored` below
    // also covers writing and reading it back.
    const ProjectConfigurationModel edit(Mode::edit, projectWith(stored.toJsonData()));
    EXPECT_EQ(edit.projectName, "App");
    EXPECT_EQ(edit.projectPath, "/src/app");
    // projectWith() sets this to false, the opposite of the add default, which shows that the
    // value was taken from the project.
    EXPECT_FALSE(edit.isActive);
    EXPECT_EQ(edit.backupConfig, stored);
    EXPECT_EQ(edit.initialPassword(), "s3cret");
    // The confirmation starts empty although a password is stored. Saving is still allowed,
    // because the password has not moved away from initialPassword().
    EXPECT_TRUE(edit.confirmPassword.isEmpty());
    EXPECT_EQ(edit.passwordStrength(), PasswordStrength::none); // not rated from the stored password
    EXPECT_FALSE(edit.configurationSalvaged());
    EXPECT_TRUE(edit.canSave());
    EXPECT_EQ(edit.titleKey(), "edit_project_title");
    EXPECT_EQ(edit.saveButtonKey(), "save_changes");

    // Name, path and configuration data are all optional in a Project. Missing ones open as empty
    // text and a default configuration, not as an error.
    auto bare = projectWith(std::nullopt);
    bare->name.reset();
    bare->path.reset();
    const ProjectConfigurationModel nameless(Mode::edit, bare);
    EXPECT_TRUE(nameless.projectName.isEmpty());
    EXPECT_TRUE(nameless.projectPath.isEmpty());
    EXPECT_EQ(nameless.backupConfig, BackupConfiguration());
}

TEST(ProjectConfigurationModel, AnUnreadableConfigurationOpensWithWhatStillReads)
{
    BackupConfiguration stored = protectedWith("s3cret");
    stored.destinationPath = "/backups";
    stored.customExclusions = {"dist"};
    stored.hotKeyEnabled = true;
    stored.hotKeyKeyCode = 11;
    // `stored` never changes namingPattern, so it holds the default. The model can equal `stored`
    // only if the missing key falls back to its default while the password, destination,
    // exclusions and hot key survive.
    QJsonObject o = stored.toJson();
    o.remove("namingPattern"); // written by an older version
    const ProjectConfigurationModel model(Mode::edit, projectWith(QJsonDocument(o).toJson()));
    EXPECT_TRUE(model.configurationSalvaged());
    EXPECT_EQ(model.backupConfig, stored);
    EXPECT_EQ(model.initialPassword(), "s3cret");
    EXPECT_TRUE(model.canSave()); // the stored password is kept without typing it again
}

// With protection on, a non-empty password passes in two ways: it equals the stored one and the
// confirmation is empty, or it equals the confirmation. Once something is typed as confirmation it
// must match, so stored "old", password "old" and confirmation "o" is refused.
TEST(ProjectConfigurationModel, CanSave)
{
    const struct {
        const char* what;
        Mode mode;
        QString stored;   // the stored password (edit mode)
        bool protect;
        QString password;
        QString confirm;
        bool expected;
    } cases[] = {
        {"protection off", Mode::add, "", false, "", "", true},
        {"add, both empty", Mode::add, "", true, "", "", false},
        {"add, typed once", Mode::add, "", true, "pw", "", false},
        {"add, typed twice", Mode::add, "", true, "pw", "pw", true},
        {"add, typed differently", Mode::add, "", true, "pw", "pW", false},
        {"edit, stored kept", Mode::edit, "old", true, "old", "", true},
        {"edit, stored kept, confirmation typed", Mode::edit, "old", true, "old", "o", false},
        {"edit, stored retyped", Mode::edit, "old", true, "old", "old", true},
        {"edit, changed, no confirmation", Mode::edit, "old", true, "new", "", false},
        // An empty stored password is no password to keep.
        {"edit, empty stored, both empty", Mode::edit, "", true, "", "", false},
        // Canonically equivalent texts are the same password.
        {"composed and decomposed", Mode::add, "", true, QString::fromUtf8("caf\u00e9"), QString::fromUtf8("cafe\u0301"),
         true},
    };
    for (const auto& c : cases) {
        // The `stored` column matters in edit mode only; add mode gets a null project and so has
        // no earlier password to keep.
        ProjectConfigurationModel model(c.mode, c.mode == Mode::edit ? projectWith(protectedWith(c.stored).toJsonData())
                                                                    : nullptr);
        // Protection and password are changed after opening, so initialPassword() still reflects
        // the stored data when canSave() compares against it.
        model.backupConfig.usePassword = c.protect;
        model.setPassword(c.password);
        model.confirmPassword = c.confirm;
        EXPECT_EQ(model.canSave(), c.expected) << c.what;
    }
}

// Shows the substitution rules. An empty name prints as "ProjectName", a version is appended to
// the name as " v" plus the text exactly as typed, and ".zip" is added even when the pattern
// already ends with it. An empty description takes "_{Description}" out together with its
// underscore, but after a hyphen the placeholder stays. The name goes in before the date, so a
// project called "{Date}" prints the date.
TEST(ProjectConfigurationModel, PreviewFileName)
{
    // The preview formats date and time in Clock's zone, not in that of the QDateTime passed in:
    // 13:05 UTC has to print as 1405.
    Clock::setTimeZoneForTesting(QTimeZone("Europe/Berlin"));
    const QDateTime now(QDate(2025, 3, 7), QTime(13, 5), QTimeZone::utc()); // 14:05 in Berlin
    const struct {
        QString pattern;
        QString name;
        QString version;
        QString description;
        QString expected;
    } cases[] = {
        {"{ProjectName}_{Date}_{Time}_{Description}", "", "", "", "ProjectName_2025-03-07_1405.zip"},
        {"{ProjectName}_{Date}_{Time}_{Description}", "App", "1.2", "beta", "App v1.2_2025-03-07_1405_beta.zip"},
        {"{ProjectName}_{Date}", "App", " v2 ", "", "App v v2 _2025-03-07.zip"},
        {"{ProjectName}-{Description}", "App", "", "", "App-{Description}.zip"},
        {"{ProjectName}.zip", "App", "", "", "App.zip.zip"},
        {"", "App", "", "", ".zip"},
        {"{ProjectName}", "{Date}", "", "", "2025-03-07.zip"}, // later steps see earlier text
    };
    for (const auto& c : cases) {
        ProjectConfigurationModel model(Mode::add, nullptr);
        model.backupConfig.namingPattern = c.pattern;
        model.projectName = c.name;
        model.projectVersion = c.version;
        model.backupConfig.defaultDescription = c.description;
        EXPECT_EQ(model.previewFileName(now), c.expected) << c.pattern.toStdString();
    }
    // The zone is shared by the whole process and would leak into later tests. The loop uses
    // EXPECT, which does not return early, so a failed row still gets here.
    Clock::resetForTesting();
}

TEST(ProjectConfigurationModel, CustomExclusionsKeepOrderDuplicatesAndBlanks)
{
    ProjectConfigurationModel model(Mode::add, nullptr);
    model.addExclusion();
    model.addExclusion();
    model.addExclusion();
    model.setExclusion(0, " *.bak ");
    model.setExclusion(1, "dist");
    model.setExclusion(2, "dist");
    // Rows are addressed by position, so of the two equal "dist" rows just the one at index 1
    // goes. The first entry keeps its surrounding spaces.
    model.removeExclusion(1);
    EXPECT_EQ(model.backupConfig.customExclusions, (QStringList{" *.bak ", "dist"}));
    model.removeExclusion(5); // no such row: nothing happens
    model.addExclusion();
    EXPECT_EQ(model.backupConfig.customExclusions, (QStringList{" *.bak ", "dist", ""}));
}

// googletest does not allow TEST and TEST_F in one suite, so the cases that need a store get a
// suite name of their own.
class ProjectConfigurationSave : public test::ProjectStoreFixture {};

TEST_F(ProjectConfigurationSave, AddWritesTheWorkingCopyAndHonoursTheActiveSwitch)
{
    const QString folder = test::TestEnvironment::makeTempDir("Folder Name");
    ProjectConfigurationModel model(Mode::add, nullptr);
    // Choosing a folder also fills the empty project name with the folder's last path part, which
    // is checked below before the save.
    model.chooseProjectFolder(folder);
    model.isActive = false;
    // Surrounding white space is dropped on saving: this is stored as "1.4". The file name
    // preview, in contrast, uses the version untrimmed.
    model.projectVersion = "  1.4 \n";
    model.backupConfig.usePassword = false;
    // Switching protection off must not erase the password; the comparison of the whole
    // configuration after the save covers it.
    model.backupConfig.password = "kept even when off";
    model.addExclusion();
    model.addExclusion();
    EXPECT_EQ(model.projectName, QFileInfo(folder).fileName());
    ASSERT_EQ(model.save(*data), SaveResult::saved);
    // save() returns before the new project shows up in projects(), so the list is polled rather
    // than read at once.
    ASSERT_TRUE(test::waitUntil([&] { return data->projects().size() == 1; }));
    const ProjectPtr p = data->projects().first();
    EXPECT_EQ(p->name, QFileInfo(folder).fileName());
    EXPECT_EQ(p->version, "1.4");
    EXPECT_FALSE(p->isActive);
    EXPECT_EQ(backupConfiguration(*p), model.backupConfig);
    EXPECT_EQ(backupConfiguration(*p)->customExclusions, (QStringList{"", ""}));

    // The same name and folder again: refused, nothing added.
    ProjectConfigurationModel again(Mode::add, nullptr);
    again.chooseProjectFolder(folder);
    EXPECT_EQ(again.save(*data), SaveResult::duplicate);
    // Lets any queued publish arrive first; otherwise a wrongly added second project could go
    // unnoticed by the count.
    test::processPendingEvents();
    EXPECT_EQ(data->projects().size(), 1);
}

TEST_F(ProjectConfigurationSave, RefusalsWriteNothing)
{
    // No folder: asked for one, nothing written, the name left alone.
    ProjectConfigurationModel noFolder(Mode::add, nullptr);
    EXPECT_EQ(noFolder.save(*data), SaveResult::needsFolder);
    EXPECT_TRUE(noFolder.projectName.isEmpty());
    // The model reports needsFolder and leaves asking to its caller: the fake chooser has recorded
    // no request.
    EXPECT_TRUE(chooser.requests.isEmpty());

    // Passwords that disagree.
    ProjectConfigurationModel mismatch(Mode::add, nullptr);
    mismatch.chooseProjectFolder(test::TestEnvironment::makeTempDir("m"));
    mismatch.backupConfig.usePassword = true;
    mismatch.setPassword("one");
    mismatch.confirmPassword = "two";
    // save() applies the password rule itself, so calling it directly does not get round a
    // disabled save button.
    EXPECT_EQ(mismatch.save(*data), SaveResult::notAllowed);

    // A folder that cannot be reached.
    ProjectConfigurationModel gone(Mode::add, nullptr);
    // The parent directory is created but "gone" inside it is not, so the path is well formed and
    // leads nowhere.
    gone.chooseProjectFolder(test::TestEnvironment::makeTempDir("parent") + "/gone");
    EXPECT_EQ(gone.save(*data), SaveResult::folderUnavailable);

    // The store cannot be saved.
    ProjectConfigurationModel failing(Mode::add, nullptr);
    failing.chooseProjectFolder(test::TestEnvironment::makeTempDir("f"));
    // Armed right before the save it is meant for, as it makes the next save of this context fail.
    store->viewContext().failNextSaveForTesting("disk full");
    EXPECT_EQ(failing.save(*data), SaveResult::storeFailed);

    test::processPendingEvents(); // a publish, and the alert's queued call
    // Also covers the failed store save: the project it tried to add must not stay behind in the
    // list.
    EXPECT_TRUE(data->projects().isEmpty());
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close(); // the permission alert of the unreachable folder
    // A missing translation would come back as the key itself, so a text that differs from its key
    // shows that the message exists.
    for (SaveResult r : {SaveResult::needsFolder, SaveResult::duplicate, SaveResult::folderUnavailable,
                         SaveResult::storeFailed})
        EXPECT_NE(localized(ProjectConfigurationModel::saveFailureMessageKey(r)),
                  ProjectConfigurationModel::saveFailureMessageKey(r));
}

TEST_F(ProjectConfigurationSave, EditUpdatesTheProjectAndRefusesAnotherProjectsNameAndFolder)
{
    const ProjectPtr alpha = addProject("Alpha");
    const ProjectPtr beta = addProject("Beta", true, std::nullopt, protectedWith("pw"));

    ProjectConfigurationModel edit(Mode::edit, beta);
    // A version of nothing but spaces is stored as no value, not as an empty string.
    edit.projectVersion = "   ";
    edit.isActive = false;
    // Beta has a password and the confirmation is empty, so this also relies on the rule that an
    // unchanged stored password needs no retyping.
    ASSERT_EQ(edit.save(*data), SaveResult::saved); // unchanged name and folder are not a duplicate
    EXPECT_FALSE(beta->version);
    EXPECT_FALSE(beta->isActive);
    EXPECT_EQ(backupConfiguration(*beta)->password, "pw");

    ProjectConfigurationModel clash(Mode::edit, beta);
    clash.projectName = *alpha->name;
    clash.projectPath = *alpha->path;
    EXPECT_EQ(clash.save(*data), SaveResult::duplicate);
    // `beta` is the live object shared with the store, so a refused save must not have written the
    // new name into it.
    EXPECT_EQ(beta->name, "Beta");

    // An empty name and folder in the editor: the stored folder, named after it.
    ProjectConfigurationModel cleared(Mode::edit, beta);
    // In add mode an empty path gives needsFolder; an existing project has a stored folder to fall
    // back on. The name derived from it is written back into the model as well as into the
    // project.
    cleared.projectName.clear();
    cleared.projectPath.clear();
    ASSERT_EQ(cleared.save(*data), SaveResult::saved);
    EXPECT_EQ(cleared.projectName, QFileInfo(*beta->path).fileName());
    EXPECT_EQ(beta->name, cleared.projectName);
}

TEST_F(ProjectConfigurationSave, SavingASalvagedConfigurationKeepsItsValues)
{
    BackupConfiguration stored = protectedWith("s3cret");
    stored.destinationPath = test::TestEnvironment::makeTempDir("dest");
    stored.customExclusions = {"dist"};
    const ProjectPtr p = addProject("Old", true, std::nullopt, stored);
    QJsonObject o = stored.toJson();
    o.remove("excludeIdea");
    // Puts the damaged data straight into the project, past the normal save path, and saves the
    // context so that it is in the store before the editor model opens.
    p->backupConfigData = QJsonDocument(o).toJson();
    ASSERT_TRUE(data->saveContext());

    ProjectConfigurationModel model(Mode::edit, p);
    ASSERT_TRUE(model.configurationSalvaged());
    ASSERT_EQ(model.save(*data), SaveResult::saved);
    EXPECT_EQ(backupConfiguration(*p), stored); // readable again, nothing lost
}

TEST_F(ProjectConfigurationSave, DeleteRemovesTheProjectAndItsHotKey)
{
    const ProjectPtr p = addProject("Gone");
    // Adding the project may already have been recorded, so the list is emptied to make entry 0
    // the first call of the deletion.
    hotKeys.calls.clear();
    ProjectConfigurationModel(Mode::edit, p).deleteProject(*data);
    // value(0) yields an empty string when nothing was recorded, so a missing call fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(hotKeys.calls.value(0), "unregister Gone");
    ASSERT_TRUE(test::waitUntil([&] { return data->projects().isEmpty(); }));
    // Asks the store's context directly, since an empty published list alone would not show that
    // the record is gone.
    EXPECT_TRUE(store->viewContext().fetchProjects(ManagedObjectContext::Order::Ascending).isEmpty());
}
