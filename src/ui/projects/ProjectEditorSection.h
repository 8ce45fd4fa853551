#pragma once

#include "ui/common/Card.h"

#include <QString>

class QLabel;
class QVBoxLayout;

namespace wisp {

class ProjectConfigurationModel;

// One card of the project editor: a titled group of controls over the
// editor's model. Sections write the user's input into the model and announce
// it with changed(); they read the model again in refresh().
class ProjectEditorSection : public Card {
    Q_OBJECT
public:
    ProjectEditorSection(ProjectConfigurationModel& model, const QString& symbol, const QString& titleKey,
                         QWidget* parent = nullptr);

    // Shows the model's values again (after a change made elsewhere).
    virtual void refresh() {}

signals:
    void changed();

protected:
    // The card's contents under its title, 16 px apart.
    QVBoxLayout* body() const { return m_body; }
    // A caption above a control: subheadline, secondary colour.
    static QLabel* caption(const QString& key, QWidget* parent);

    ProjectConfigurationModel& m_model;

private:
    QVBoxLayout* m_body = nullptr;
};

} // namespace wisp
