#pragma once

#include "ui/projects/ProjectEditorSection.h"

class QCheckBox;
class QLineEdit;

namespace wisp {

class ElidedLabel;

// The editor's file-naming card: naming pattern, version, the archive-name
// preview, default description and the ask-for-a-description switch.
class ProjectFileNamingSection : public ProjectEditorSection {
    Q_OBJECT
public:
    explicit ProjectFileNamingSection(ProjectConfigurationModel& model, QWidget* parent = nullptr);
    // Also recomputes the preview at the current time.
    void refresh() override;

private:
    QLineEdit* addField(const QString& captionKey, const QString& placeholderKey, const QString& name);

    QLineEdit* m_pattern = nullptr;
    QLineEdit* m_version = nullptr;
    ElidedLabel* m_preview = nullptr;
    QLineEdit* m_description = nullptr;
    QCheckBox* m_ask = nullptr;
};

} // namespace wisp
