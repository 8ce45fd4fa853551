/*
 * Shows a run's progress as a percentage, a bar and the current file's name. The look given at
 * construction settles fonts, spacing, bar height and wording for good; after that, setProgress()
 * updates the three parts together, and percentText() and fileText() read back what is shown.
 */
#include "ui/cloud/CloudSyncProgressBlock.h"

#include "store/LanguageManager.h"
#include "ui/cloud/CloudStatusModel.h"
#include "ui/common/TintedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace wisp {

CloudSyncProgressBlock::CloudSyncProgressBlock(Look look, QWidget* parent) : QWidget(parent), m_look(look)
{
    const bool form = look == Look::Form;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(form ? 12 : 4);

    auto* row = new QHBoxLayout;
    QLabel* label;
    if (form) {
        label = new QLabel(localized(QStringLiteral("cloud_sync_syncing")), this);
        label->setFont(Fonts::font(Fonts::Style::Headline));
    } else {
        label = new TintedLabel(localized(QStringLiteral("cloud_sync_sync_progress")), std::nullopt,
                                Fonts::Style::Caption, this);
    }
    m_percent = new TintedLabel(QString(), Tint::Blue, form ? Fonts::Style::Headline : Fonts::Style::Caption, this);
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(m_percent);
    column->addLayout(row);

    m_bar = new QProgressBar(this);
    // Ten steps to each percent, so the bar moves between changes of the text: 0.4567 sets it to
    // 456 while the label says 45%.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(label->text());
    if (!form)
        m_bar->setFixedHeight(4);
    column->addWidget(m_bar);

    m_file = new TintedLabel(QString(), std::nullopt, Fonts::Style::Caption, this);
    // Keeps a file name that contains markup characters from being read as rich text.
    m_file->setTextFormat(Qt::PlainText);
    m_file->setWordWrap(false);
    m_file->setMinimumWidth(0);
    // A long file name is cut off instead of widening the block; the tooltip has it in full.
    m_file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_file);
}

void CloudSyncProgressBlock::setProgress(float progress, const QString& currentFile)
{
    m_percent->setText(CloudStatusModel::percentText(progress));
    // Tested first because clamp() would pass a not-a-number through, and converting that to int
    // is undefined. 1.2 fills the bar and -0.1 empties it.
    const float clamped = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    m_bar->setValue(static_cast<int>(clamped * 1000));
    m_file->setVisible(!currentFile.isEmpty());
    const QString label = localized(m_look == Look::Form ? QStringLiteral("cloud_sync_current_file")
                                                         : QStringLiteral("cloud_sync_syncing"));
    m_file->setText(label + QStringLiteral(": ") + currentFile);
    m_file->setToolTip(currentFile);
}

QString CloudSyncProgressBlock::percentText() const { return m_percent->text(); }

// isVisible() also needs the parents to be shown, so the text is empty while the window is closed,
// even with a file set.
QString CloudSyncProgressBlock::fileText() const { return m_file->isVisible() ? m_file->text() : QString(); }

} // namespace wisp
