/*
 * Builds a scrollable page for one upload record: a header, a status section, a file section and,
 * when the model asks for it, the error. This happens once, in the constructor, and nothing is
 * refreshed later, so another record needs another view. Texts come from SyncRecordTexts and from
 * m_model, which also decides which optional rows exist. The button on iCloud records goes through
 * openICloudFolder(), which gets its target from m_model and hands it to the revealer.
 */
#include "ui/cloud/CloudSyncRecordDetailView.h"

#include "util/LogLine.h"
#include "cloud/iCloudProvider.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudControls.h"
#include "ui/cloud/CloudBanner.h"
#include "ui/cloud/CloudStatusModel.h"
#include "ui/cloud/SyncRecordTexts.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/RevealPlan.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/TintedLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wisp {

namespace {

// A row of a section: the label in the secondary colour, a gap, the value.
void addRow(QVBoxLayout* section, const QString& key, QWidget* value, QWidget* parent, bool valueStretches = false)
{
    auto* row = new QHBoxLayout;
    auto* label = new TintedLabel(localized(key), std::nullopt, Fonts::Style::Subheadline, parent);
    row->addWidget(label, 0, Qt::AlignVCenter);
    // A stretching value, such as a path, gets all the width that the label and a 12 px gap leave.
    // For other values the stretch absorbs the free space, so they sit at the right edge in their
    // own size.
    if (valueStretches) {
        row->addSpacing(12);
        row->addWidget(value, 1);
    } else {
        row->addStretch(1);
        row->addWidget(value);
    }
    section->addLayout(row);
}

QLabel* value(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::font(Fonts::Style::Subheadline));
    // By default QLabel guesses the format; plain text makes it show characters that look like
    // markup literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

ElidedLabel* pathValue(const QString& path, QWidget* parent)
{
    // Eliding in the middle keeps both the start of the path and the file name at its end
    // readable.
    auto* label = new ElidedLabel(QString(), Qt::ElideMiddle, 2, parent);
    label->setFont(Fonts::font(Fonts::Style::Subheadline));
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setFullText(path);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// The revealer is kept by reference for clicks that come long after construction, so it must
// outlive the view.
CloudSyncRecordDetailView::CloudSyncRecordDetailView(const CloudSyncRecord& record, FileRevealer& revealer,
                                                     QWidget* parent)
    : QScrollArea(parent), m_model(record), m_revealer(revealer)
{
    setObjectName(QStringLiteral("cloudSyncRecordDetailView"));
    // The body follows the viewport's width. With the horizontal scroll bar off, anything wider
    // would be cut off and out of reach, which is why long names and paths are elided and the note
    // wraps.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(20);

    const Tint outcome = SyncRecordTexts::outcomeTint(record.success);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new TintedIcon(SyncRecordTexts::outcomeSymbol(record.success), outcome, 24, body), 0,
                      Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* name = new ElidedLabel(QString(), Qt::ElideMiddle, body);
    name->setObjectName(QStringLiteral("detailFileName"));
    name->setFont(Fonts::font(Fonts::Style::Title2, QFont::Bold));
    // Has to be set before the accessible name, which is read back from this label.
    name->setFullText(SyncRecordTexts::fileName(record.localPath));
    // A stop of Tab, to be scrolled from the keyboard: named by the file it tells of.
    setAccessibleName(name->fullText());
    titles->addWidget(name);
    // A long project name is shortened in the middle: it never pushes the
    // rows below out of the window.
    auto* project = new ElidedLabel(QString(), Qt::ElideMiddle, body);
    project->setObjectName(QStringLiteral("detailProjectName"));
    project->setFont(Fonts::font(Fonts::Style::Headline));
    project->setForegroundRole(QPalette::PlaceholderText);
    project->setFullText(record.projectName);
    titles->addWidget(project);
    header->addLayout(titles, 1);
    column->addLayout(header);
    auto* line = new QFrame(body);
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);

    QVBoxLayout* status = addColumn(column, 12);
    status->addWidget(cloudHeadline(QStringLiteral("sync_status"), body));
    auto* word = new TintedLabel(SyncRecordTexts::outcomeWord(record.success), outcome, Fonts::Style::Subheadline, body);
    word->setObjectName(QStringLiteral("detailOutcome"));
    word->setFont(Fonts::font(Fonts::Style::Subheadline, QFont::Medium));
    addRow(status, QStringLiteral("status"), word, body);
    // addRow() places a single widget as the value, so the icon and the name share one; without
    // margins it lines up with the other rows.
    auto* drive = new QWidget(body);
    auto* driveRow = new QHBoxLayout(drive);
    driveRow->setContentsMargins(0, 0, 0, 0);
    driveRow->setSpacing(6);
    driveRow->addWidget(new TintedIcon(CloudStatusModel::driveIcon(record.provider), Tint::Blue, 16, drive));
    driveRow->addWidget(value(CloudStatusModel::driveName(record.provider), drive));
    addRow(status, QStringLiteral("cloud_provider"), drive, body);
    if (m_model.showsICloudRows()) {
        auto* open = new QPushButton(localized(QStringLiteral("open_folder")), body);
        open->setObjectName(QStringLiteral("openFolderButton"));
        open->setAccessibleName(open->text());
        connect(open, &QPushButton::clicked, this, &CloudSyncRecordDetailView::openICloudFolder);
        addRow(status, QStringLiteral("open_in_icloud"), open, body);
        // Added to the section directly instead of through addRow(), so the wrapped text can use
        // the full width under the button's row.
        auto* note = new TintedLabel(localized(QStringLiteral("sync_status_note")), Tint::Orange,
                                     Fonts::Style::Caption, body);
        note->setWordWrap(true);
        status->addWidget(note);
    }
    auto* date = value(m_model.syncDate(), body);
    date->setObjectName(QStringLiteral("detailSyncDate"));
    addRow(status, QStringLiteral("sync_time"), date, body);

    QVBoxLayout* file = addColumn(column, 12);
    file->addWidget(cloudHeadline(QStringLiteral("file_information"), body));
    addRow(file, QStringLiteral("file_size"), value(SyncRecordTexts::sizeText(record.fileSize), body), body);
    auto* local = pathValue(record.localPath, body);
    local->setObjectName(QStringLiteral("detailLocalPath"));
    addRow(file, QStringLiteral("local_path"), local, body, true);
    if (m_model.showsCloudPath()) {
        auto* cloud = pathValue(record.cloudPath, body);
        cloud->setObjectName(QStringLiteral("detailCloudPath"));
        addRow(file, QStringLiteral("cloud_path"), cloud, body, true);
    }

    if (m_model.showsErrorSection()) {
        auto* errorBlock = new QWidget(body);
        errorBlock->setObjectName(QStringLiteral("detailErrorSection"));
        auto* error = new QVBoxLayout(errorBlock);
        error->setContentsMargins(0, 0, 0, 0);
        error->setSpacing(12);
        error->addWidget(new TintedLabel(localized(QStringLiteral("error_information")), Tint::Red, Fonts::Style::Headline, errorBlock));
        auto* message = new CloudBanner(0.10, 8, errorBlock);
        // Dereferences the optional message, so showsErrorSection() may be true only for a record
        // that has one.
        message->showMessage(QString(), *record.errorMessage, Tint::Red);
        error->addWidget(message);
        column->addWidget(errorBlock);
    }
    column->addStretch(1);
    // Comes after the body has its layout: QScrollArea does not show contents whose layout is
    // added after setWidget(). The scroll area owns the body from here on.
    setWidget(body);
}

void CloudSyncRecordDetailView::openICloudFolder()
{
    // The folder's path is asked for at each click rather than kept from construction. If the
    // target has no file, its logLine goes to the log and nothing is revealed.
    const auto target = m_model.revealTarget(ICloudDriveFolder::path());
    if (!target.file) {
        logLine(target.logLine);
        return;
    }
    revealInFileManager(m_revealer, *target.file, true);
}

} // namespace wisp
