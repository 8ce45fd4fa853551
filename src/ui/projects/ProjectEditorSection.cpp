/*
 * Builds the frame the project editor's cards share: a header row with a tinted symbol and a
 * wrapping title, and under it an empty layout that derived sections fill through body(). The
 * constructor keeps a reference to the model for those sections, so the model must outlive the
 * card.
 */
#include "ui/projects/ProjectEditorSection.h"

#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/TintedIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace wisp {

ProjectEditorSection::ProjectEditorSection(ProjectConfigurationModel& model, const QString& symbol,
                                           const QString& titleKey, QWidget* parent)
    : Card(parent), m_model(model)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4); // with the card's own 12: 16
    outer->setSpacing(16);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* icon = new TintedIcon(symbol, QPalette::WindowText, 18, this);
    auto* title = new QLabel(localized(titleKey), this);
    title->setFont(Fonts::font(Fonts::Style::Headline));
    title->setWordWrap(true);
    title->setAccessibleName(title->text());
    setAccessibleName(title->text());
    header->addWidget(icon, 0, Qt::AlignVCenter);
    header->addWidget(title, 1);
    outer->addLayout(header);
    // Created here, before a derived constructor's body runs, so body() is already valid when that
    // code adds its controls.
    m_body = new QVBoxLayout();
    m_body->setSpacing(16);
    outer->addLayout(m_body);
}

QLabel* ProjectEditorSection::caption(const QString& key, QWidget* parent)
{
    auto* label = new QLabel(localized(key), parent);
    label->setFont(Fonts::font(Fonts::Style::Subheadline));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

} // namespace wisp
