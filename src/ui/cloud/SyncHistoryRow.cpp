/*
 * Lays out one row of labels once and refills it for each record it is given. setRecord() keeps a
 * copy of the record, takes the texts, symbol and tints from SyncRecordTexts and ends by working
 * out the age. That copy lets refreshAge() count again later without the caller handing the record
 * over a second time.
 */
#include "ui/cloud/SyncHistoryRow.h"

#include "ui/cloud/SyncRecordTexts.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/TintedLabel.h"
#include "util/Clock.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace wisp {

SyncHistoryRow::SyncHistoryRow(QWidget* parent)
    : QWidget(parent), m_symbol(new TintedIcon(QStringLiteral("checkmark.circle.fill"), Tint::Green, 14, this)),
      m_name(new ElidedLabel(QString(), Qt::ElideMiddle, this)),
      m_summary(new ElidedLabel(QString(), Qt::ElideMiddle, this)),
      m_age(new TintedLabel(QString(), std::nullopt, Fonts::Style::Caption, this)),
      m_outcome(new TintedLabel(QString(), Tint::Green, Fonts::Style::Caption, this))
{
    setObjectName(QStringLiteral("syncHistoryRow"));
    m_name->setFont(Fonts::font(Fonts::Style::Subheadline));
    m_summary->setFont(Fonts::font(Fonts::Style::Caption));
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    auto* middle = new QVBoxLayout;
    middle->setSpacing(2);
    middle->addWidget(m_name);
    middle->addWidget(m_summary);
    // The middle column has the only stretch, so it takes the width that the symbol and the
    // trailing column leave over.
    row->addLayout(middle, 1);
    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(2);
    trailing->addWidget(m_age, 0, Qt::AlignRight);
    trailing->addWidget(m_outcome, 0, Qt::AlignRight);
    row->addLayout(trailing);
}

void SyncHistoryRow::setRecord(const CloudSyncRecord& record)
{
    // Stored first because refreshAge(), called at the end, reads m_record and not the parameter.
    m_record = record;
    m_symbol->setSymbol(SyncRecordTexts::outcomeSymbol(record.success));
    m_symbol->setTint(SyncRecordTexts::outcomeTint(record.success));
    m_name->setFullText(SyncRecordTexts::fileName(record.localPath));
    m_summary->setFullText(SyncRecordTexts::summaryLine(record));
    m_outcome->setText(SyncRecordTexts::outcomeWord(record.success));
    m_outcome->setTint(SyncRecordTexts::outcomeTint(record.success));
    // Read back from the labels, so it has to come after both are filled; it uses the full name
    // even when the row shows it shortened.
    setAccessibleName(m_name->fullText() + QStringLiteral(", ") + m_outcome->text());
    refreshAge();
}

void SyncHistoryRow::refreshAge() { m_age->setText(SyncRecordTexts::age(m_record, Clock::now())); }

QString SyncHistoryRow::fileNameText() const { return m_name->fullText(); }

QString SyncHistoryRow::outcomeText() const { return m_outcome->text(); }

QString SyncHistoryRow::ageText() const { return m_age->text(); }

} // namespace wisp
