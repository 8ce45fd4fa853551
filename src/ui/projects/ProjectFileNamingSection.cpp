/*
 * Edits the naming pattern, version, default description and description switch, and shows a file
 * name made from them by the model. Each control writes its value into the model as it changes and
 * then emits changed(). The handlers do not touch the preview: it is computed in refresh(), so it
 * follows typing only when changed() leads to a refresh() call.
 */
#include "ui/projects/ProjectFileNamingSection.h"

#include "store/LanguageManager.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Fonts.h"
#include "ui/common/LabelledControl.h"
#include "ui/common/WrappingCheckBox.h"
#include "ui/projects/ProjectConfigurationModel.h"
#include "util/Clock.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace wisp {

ProjectFileNamingSection::ProjectFileNamingSection(ProjectConfigurationModel& model, QWidget* parent)
    : ProjectEditorSection(model, QStringLiteral("doc.text.below.ecg"), QStringLiteral("file_naming_label"), parent)
{
    setObjectName(QStringLiteral("projectFileNamingSection"));
    body()->setSpacing(12);
    m_pattern = addField(QStringLiteral("project_naming_pattern"), QString(), QStringLiteral("namingPatternField"));
    m_version = addField(QStringLiteral("project_version_optional"), QStringLiteral("enter_version"),
                         QStringLiteral("versionField"));

    auto* previewGroup = new QVBoxLayout();
    previewGroup->setSpacing(8);
    previewGroup->addWidget(caption(QStringLiteral("project_preview"), this));
    // A long name wraps; one too long even for three lines is cut in its
    // middle (whole as tooltip and description), never widening the editor.
    m_preview = new ElidedLabel(QString(), Qt::ElideMiddle, 3, this);
    m_preview->setObjectName(QStringLiteral("previewFileName"));
    m_preview->setFont(Fonts::font(Fonts::Style::Caption));
    m_preview->setForegroundRole(QPalette::PlaceholderText);
    m_preview->setAutoFillBackground(true);
    m_preview->setBackgroundRole(QPalette::Window);
    m_preview->setContentsMargins(6, 6, 6, 6);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    previewGroup->addWidget(m_preview);
    body()->addLayout(previewGroup);

    m_description = addField(QStringLiteral("project_default_description"), QString(),
                             QStringLiteral("defaultDescriptionField"));
    auto* ask = new WrappingCheckBox(localized(QStringLiteral("ask_for_description")), this);
    m_ask = ask->box();
    m_ask->setObjectName(QStringLiteral("askForDescriptionSwitch"));
    body()->addWidget(ask);

    connect(m_pattern, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.backupConfig.namingPattern = text;
        emit changed();
    });
    connect(m_version, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.projectVersion = text;
        emit changed();
    });
    connect(m_description, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.backupConfig.defaultDescription = text;
        emit changed();
    });
    connect(m_ask, &QCheckBox::toggled, this, [this](bool on) {
        m_model.backupConfig.alwaysAskForDescription = on;
        emit changed();
    });
    // The handlers are already connected, so filling the fields here runs them: they write the
    // same values back and emit changed() while nothing outside can be connected yet.
    refresh();
}

QLineEdit* ProjectFileNamingSection::addField(const QString& captionKey, const QString& placeholderKey,
                                              const QString& name)
{
    // Each call appends its caption and field to the body at once, so the order of calls in the
    // constructor is the order on the card. The preview stands between version and description
    // because its group is added between those calls.
    auto* group = new QVBoxLayout();
    group->setSpacing(8);
    QLabel* label = caption(captionKey, this);
    auto* field = new QLineEdit(this);
    labelControl(label, field, name);
    if (!placeholderKey.isEmpty())
        field->setPlaceholderText(localized(placeholderKey));
    group->addWidget(label);
    group->addWidget(field);
    body()->addLayout(group);
    return field;
}

void ProjectFileNamingSection::refresh()
{
    const auto show = [](QLineEdit* field, const QString& text) {
        // setText() moves the cursor to the end and drops the selection and undo history even for
        // equal text, which would disturb someone typing. The comparison also ends a loop: when
        // changed() leads back here, the field being edited already equals the model.
        if (field->text() != text)
            field->setText(text);
    };
    show(m_pattern, m_model.backupConfig.namingPattern);
    show(m_version, m_model.projectVersion);
    show(m_description, m_model.backupConfig.defaultDescription);
    // Keeps toggled quiet while the switch is set from the model. The text fields above have no
    // such block and do emit changed() when their text differs.
    const QSignalBlocker block(m_ask);
    m_ask->setChecked(m_model.backupConfig.alwaysAskForDescription);
    m_preview->setFullText(m_model.previewFileName(Clock::now()));
}

} // namespace wisp
