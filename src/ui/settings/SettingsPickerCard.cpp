/*
 * Builds a card of one label and one combo box and reports the user's picks by index through a
 * callback. Code moves the selection with setCurrent(), which does not run that callback.
 */
#include "ui/settings/SettingsPickerCard.h"

#include "ui/common/Fonts.h"
#include "ui/common/LabelledControl.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace wisp {

SettingsPickerCard::SettingsPickerCard(const QString& title, const QString& label, const QString& menuName,
                                       const QStringList& options, int current, std::function<void(int)> chosen,
                                       QWidget* parent)
    : SettingsCard(title, parent)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    auto* text = new QLabel(label, this);
    text->setFont(Fonts::font(Fonts::Style::Subheadline, QFont::Medium));
    column->addWidget(text);
    m_menu = new QComboBox(this);
    m_menu->addItems(options);
    labelControl(text, m_menu, menuName);
    m_menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setCurrent(current);
    // activated is sent for the user's picks only, unlike currentIndexChanged, which
    // setCurrentIndex sends too.
    connect(m_menu, &QComboBox::activated, this, [this, chosen = std::move(chosen)](int index) {
        chosen(index); // may rebuild the whole tab: nothing here touches the card afterwards
    });
    column->addWidget(m_menu, 0, Qt::AlignLeft);
    addLayout(column);
}

// An index of -1, as indexOf gives for a value not in the list, leaves the menu with nothing
// selected.
void SettingsPickerCard::setCurrent(int index)
{
    const QSignalBlocker blocker(m_menu);
    m_menu->setCurrentIndex(index);
}

} // namespace wisp
