#pragma once

#include "ui/projects/ProjectEditorSection.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QWidget;

namespace wisp {

// The editor's security card: the password switch, the password typed twice
// and the strength meter.
class ProjectSecuritySection : public ProjectEditorSection {
    Q_OBJECT
public:
    explicit ProjectSecuritySection(ProjectConfigurationModel& model, QWidget* parent = nullptr);
    void refresh() override;

private:
    void showStrength();

    QCheckBox* m_protect = nullptr;
    QWidget* m_block = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_level = nullptr;
    QProgressBar* m_meter = nullptr;
    QLineEdit* m_confirm = nullptr;
};

} // namespace wisp
