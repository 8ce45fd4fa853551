/*
 * Lays out the archive preview: a header with title and subtitle above a scrolling list of names,
 * or a single line when the archive could not be listed. The constructor builds the widgets from
 * the model it is given and leaves the translated texts empty. retranslate() fills those in, once
 * at the end of construction and again at each language change.
 */
#include "ui/timeline/ArchivePreviewView.h"

#include "store/LanguageManager.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Fonts.h"
#include "ui/common/SecondaryLabel.h"
#include "ui/common/Tints.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace wisp {

namespace {

// One line of the list: a small icon and the name. The icon is drawn at the caption font's pixel
// size and for the screen's pixel ratio, so it stays sharp on dense displays.
QWidget* nameRow(const QString& name, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 4, 16, 4);
    layout->setSpacing(8);
    auto* icon = new QLabel(row);
    const int size = Fonts::pixelSize(Fonts::Style::Caption);
    icon->setPixmap(Icons::pixmap(QStringLiteral("doc"), QSize(size, size),
                                  row->palette().color(QPalette::PlaceholderText), row->devicePixelRatioF()));
    // A name longer than the window is shortened in the middle (the whole
    // name is its tooltip and what a screen reader reads).
    auto* text = new ElidedLabel(name, Qt::ElideMiddle, row);
    text->setObjectName(QStringLiteral("previewName"));
    text->setFont(Fonts::font(Fonts::Style::Body));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(icon);
    // The stretch gives the label the width left beside the icon, and the name is shortened to fit
    // that.
    layout->addWidget(text, 1);
    return row;
}

} // namespace

ArchivePreviewView::ArchivePreviewView(ArchivePreviewModel model, QWidget* parent)
    : QWidget(parent), m_model(std::move(model))
{
    setObjectName(QStringLiteral("archivePreview"));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QWidget(this);
    // Base sets the header apart from the Window colour of the view; a plain child widget paints
    // its role only with auto-fill on.
    header->setBackgroundRole(QPalette::Base);
    header->setAutoFillBackground(true);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(20, 16, 20, 16);
    headerLayout->setSpacing(4);
    m_title = new QLabel(header);
    m_title->setFont(Fonts::font(Fonts::Style::Title2, QFont::Bold));
    // Taken from m_model, because `model` has already been moved from.
    auto* subtitle = new ElidedLabel(m_model.subtitle(), Qt::ElideMiddle, header);
    subtitle->setObjectName(QStringLiteral("previewSubtitle"));
    subtitle->setFont(Fonts::font(Fonts::Style::Caption));
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(subtitle);
    root->addWidget(header);

    auto* scroll = m_list = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("previewList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the list follow the viewport's width, which lets long names be shortened and the
    // unavailable line wrap instead of widening the content.
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    list->setBackgroundRole(QPalette::Window);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 16, 0, 16);
    listLayout->setSpacing(4);
    // An archive that was listed but has no names shows an empty list, without the unavailable
    // line.
    if (m_model.isAvailable()) {
        for (const QString& name : m_model.names())
            listLayout->addWidget(nameRow(name, list));
    } else {
        // Created only in this branch; otherwise m_unavailable stays null, which retranslate()
        // checks. Its text comes from there too.
        m_unavailable = secondaryLabel(QString(), Fonts::Style::Body, list);
        m_unavailable->setObjectName(QStringLiteral("previewUnavailable"));
        m_unavailable->setWordWrap(true);
        m_unavailable->setContentsMargins(20, 8, 20, 8);
        listLayout->addWidget(m_unavailable);
    }
    // Keeps a short list at the top instead of spreading its rows over the height.
    listLayout->addStretch(1);
    scroll->setWidget(list);
    root->addWidget(scroll, 1);

    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &ArchivePreviewView::retranslate);
    // Must stay after the widgets are built, since it uses m_title and m_list without a check.
    retranslate();
}

// Looks up the title and the unavailable line again. The subtitle and the names keep the text they
// were built with.
void ArchivePreviewView::retranslate()
{
    const QString title = localized(QStringLiteral("timeline_preview_title"));
    m_title->setText(title);
    setAccessibleName(title);
    // The list is a stop of Tab, to be scrolled from the keyboard: named as the window.
    m_list->setAccessibleName(title);
    if (m_unavailable)
        m_unavailable->setText(ArchivePreviewModel::unavailableText());
    // A widget not yet placed in a window is its own window(). Called from the constructor without
    // a parent, this leaves the window title alone.
    if (window() != this)
        window()->setWindowTitle(title);
}

} // namespace wisp
