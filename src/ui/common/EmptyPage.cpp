/*
 * Shows one localized title in the middle of the page, looked up once at construction; the key is
 * kept beside it for callers.
 */
#include "ui/common/EmptyPage.h"

#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wisp {

EmptyPage::EmptyPage(const QString& titleKey, QWidget* parent)
    : QWidget(parent)
    , m_titleKey(titleKey)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    m_title = new QLabel(localized(titleKey), this);
    m_title->setObjectName(QStringLiteral("emptyPageTitle"));
    m_title->setFont(Fonts::font(Fonts::Style::Title2, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    // Equal stretches above and below share the spare height, which keeps the title vertically
    // centred.
    layout->addStretch(1);
    layout->addWidget(m_title);
    layout->addStretch(1);
}

QString EmptyPage::titleText() const { return m_title->text(); }

} // namespace wisp
