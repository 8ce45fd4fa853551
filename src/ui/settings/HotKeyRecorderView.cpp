/*
 * Builds the recorder's widgets once and then redraws them from m_model, which holds the
 * selection, the recording state and the error. Clicks go to the model, its changed signal runs
 * render(), and render() derives texts, visibility and cell styles from the model. applyTexts()
 * fills in the localized strings, at construction and on a language change, then lets
 * reserveRoom() measure them before it renders. Confirming passes the model's combination to the
 * callback and then dismisses; closing, hiding and destruction all stop a recording first.
 */
#include "ui/settings/HotKeyRecorderView.h"

#include "app/ModalWindowController.h"
#include "store/LanguageManager.h"
#include "ui/common/Card.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Fonts.h"
#include "ui/common/HotKeyText.h"
#include "ui/common/Pill.h"
#include "ui/common/TintButton.h"
#include "ui/common/Tints.h"
#include "ui/common/TintedIcon.h"
#include "util/SafeFormatter.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace wisp {

namespace {

// The minimum width of the view, and also the width the messages are measured against in
// reserveRoom(). Less a margin on both sides, the texts wrap at 500 - 2 * 20 = 460 pixels.
constexpr int kWidth = 500;
constexpr int kMargin = 20;
// The grid shows whole rows, never a row cut in half.
constexpr int kVisibleRows = 3;
// Used both as the grid's vertical spacing and in the height and scroll step of reserveRoom(). The
// two must agree, or the visible area stops ending on a row's edge.
constexpr int kRowSpacing = 12;

// The modifier error is shown as written; the two of our own rules read in
// the interface language.
QString errorText(const QString& error)
{
    // An empty error stays empty and is never looked up. The modifier error is compared by its
    // text, so the model has to report exactly what noModifierError() returns for it to skip the
    // lookup.
    return error.isEmpty() || error == HotKeyRecorderModel::noModifierError() ? error : localized(error);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// A grid cell: the combination in a fixed-width face on grey, or white on
// blue when selected.
void styleCell(QPushButton* cell, bool selected)
{
    // QColor::name() gives the colour as #rrggbb, a form the style sheet accepts, and drops any
    // alpha. The grey of an unselected cell has alpha 51 of 255, that is 20 percent, so the
    // background shows through in light and dark alike.
    const QColor blue = fillColor(Tint::Blue);
    const QString fill = selected ? blue.name() : QStringLiteral("rgba(128, 128, 128, 51)");
    const QString ink = selected ? QStringLiteral("white") : QStringLiteral("palette(text)");
    cell->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px;"
                                       " padding: 8px 12px; }")
                            .arg(fill, ink));
}

} // namespace

// The order matters: build() creates every widget that applyTexts() writes to, and applyTexts()
// ends with the first render(). The signals are connected after that, so no slot meets a
// half-built view.
HotKeyRecorderView::HotKeyRecorderView(const ViewEnvironment& env, const ProjectPtr& project,
                                       Callback onHotKeyRecorded, QWidget* parent)
    : QWidget(parent), m_model(env.hotKeyManager), m_project(project), m_onHotKeyRecorded(std::move(onHotKeyRecorded))
{
    setObjectName(QStringLiteral("hotKeyRecorderView"));
    build();
    applyTexts();
    connect(&m_model, &HotKeyRecorderModel::changed, this, &HotKeyRecorderView::render);
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &HotKeyRecorderView::applyTexts);
}

// Stopping here, not just in the model's own destructor, means that a changed signal raised by it
// still finds m_cells and the child widgets alive when render() runs.
HotKeyRecorderView::~HotKeyRecorderView() { m_model.stopRecording(); }

void HotKeyRecorderView::hideEvent(QHideEvent* event)
{
    m_model.stopRecording();
    QWidget::hideEvent(event);
}

// Creates the widgets without their texts, which applyTexts() sets afterwards, so a language
// change needs no rebuild. It must run only once, since a second call would append to m_cells
// again.
void HotKeyRecorderView::build()
{
    setMinimumWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(16);

    auto* titleRow = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("recorderTitle"));
    m_title->setFont(Fonts::font(Fonts::Style::Headline));
    titleRow->addWidget(m_title, 1);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("recorderCloseButton"));
    m_close->setFlat(true);
    m_close->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), secondaryTextColor(palette())));
    m_close->setIconSize(QSize(20, 20));
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QPushButton::clicked, this, &HotKeyRecorderView::dismiss);
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);

    // "for <project>": two lines at most, a longer name cut in its middle,
    // so the recorder keeps its width with any name.
    m_subtitle = new ElidedLabel(QString(), Qt::ElideMiddle, 2, this);
    m_subtitle->setObjectName(QStringLiteral("recorderSubtitle"));
    m_subtitle->setFont(Fonts::font(Fonts::Style::Subheadline));
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_subtitle);
    column->addWidget(divider(this));

    auto* headerRow = new QHBoxLayout;
    m_choose = new QLabel(this);
    m_choose->setObjectName(QStringLiteral("chooseLabel"));
    m_choose->setFont(Fonts::font(Fonts::Style::Subheadline));
    headerRow->addWidget(m_choose, 1);
    m_record = new QPushButton(this);
    m_record->setObjectName(QStringLiteral("recordCustomButton"));
    m_record->setFont(Fonts::font(Fonts::Style::Caption));
    m_record->setIcon(Icons::icon(QStringLiteral("keyboard"), palette().color(QPalette::ButtonText)));
    // The button talks to the model directly and changes nothing in the view; the switch to the
    // recording panel comes back through changed and render().
    connect(m_record, &QPushButton::clicked, &m_model, &HotKeyRecorderModel::startRecording);
    headerRow->addWidget(m_record);
    column->addLayout(headerRow);

    // Page order is fixed: the grid is added first and gets index 0, the recording panel second
    // and gets index 1. render() selects the pages by these numbers.
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("recorderStack"));
    m_grid = new QScrollArea(m_stack);
    m_grid->setObjectName(QStringLiteral("presetGrid"));
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setFocusPolicy(Qt::NoFocus); // Tab goes through the presets
    m_grid->setWidgetResizable(true);
    // Always shown, so the cells keep the same width and the user can tell that more rows follow.
    // 25 presets in three columns make nine rows, of which three are visible.
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* gridBody = new QWidget(m_grid);
    auto* grid = new QGridLayout(gridBody);
    grid->setContentsMargins(0, 0, 8, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(kRowSpacing);
    QFont mono = Fonts::system(14);
    // The monospaced families come first and the system font's own families after them, so a glyph
    // or font that is missing falls back instead of failing.
    mono.setFamilies(QStringList{QStringLiteral("Noto Sans Mono"), QStringLiteral("DejaVu Sans Mono")} + mono.families());
    const QList<HotKeyPreset>& presets = HotKeyRecorderModel::presets();
    for (int i = 0; i < presets.size(); ++i) {
        auto* cell = new QPushButton(presets[i].name, gridBody);
        cell->setObjectName(QStringLiteral("presetCell"));
        cell->setFont(mono);
        cell->setCursor(Qt::PointingHandCursor);
        // A copy for the lambda, which outlives this pass of the loop.
        const HotKeyPreset preset = presets[i];
        connect(cell, &QPushButton::clicked, this, [this, preset] { m_model.selectPreset(preset); });
        // Fills the grid row by row: index 7 lands in row 2, column 1, and the last of the 25,
        // index 24, stands alone in row 8, column 0.
        grid->addWidget(cell, i / 3, i % 3);
        // Cells are appended in preset order, so m_cells[i] belongs to presets()[i]; applyTexts()
        // relies on that pairing.
        m_cells.append(cell);
    }
    m_grid->setWidget(gridBody);
    m_stack->addWidget(m_grid);

    auto* panel = new Card(m_stack);
    panel->setObjectName(QStringLiteral("recordingPanel"));
    panel->setSelected(true);
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(12, 10, 12, 6);
    panelColumn->setSpacing(6);
    m_recordingPrompt = new QLabel(panel);
    m_recordingPrompt->setObjectName(QStringLiteral("recordingPrompt"));
    m_recordingPrompt->setFont(Fonts::font(Fonts::Style::Subheadline));
    m_recordingPrompt->setAlignment(Qt::AlignCenter);
    m_recordingPrompt->setWordWrap(true);
    panelColumn->addWidget(m_recordingPrompt);
    panelColumn->addWidget(new TintedIcon(QStringLiteral("keyboard"), Tint::Blue, 36, panel), 0, Qt::AlignHCenter);
    m_cancelRecording = new QPushButton(panel);
    m_cancelRecording->setObjectName(QStringLiteral("cancelRecordingButton"));
    m_cancelRecording->setFlat(true);
    m_cancelRecording->setFont(Fonts::font(Fonts::Style::Caption));
    connect(m_cancelRecording, &QPushButton::clicked, &m_model, &HotKeyRecorderModel::stopRecording);
    panelColumn->addWidget(m_cancelRecording, 0, Qt::AlignHCenter);
    m_stack->addWidget(panel);
    column->addWidget(m_stack);

    // The error and the hint keep the room of both from the start, so an
    // error never makes the window scroll or pushes the buttons away.
    m_messages = new QWidget(this);
    m_messages->setObjectName(QStringLiteral("recorderMessages"));
    auto* messages = new QVBoxLayout(m_messages);
    messages->setContentsMargins(0, 0, 0, 0);
    messages->setSpacing(6);
    m_error = new QLabel(m_messages);
    m_error->setObjectName(QStringLiteral("recorderError"));
    m_error->setFont(Fonts::font(Fonts::Style::Caption));
    m_error->setWordWrap(true);
    messages->addWidget(m_error);
    m_hint = new QLabel(m_messages);
    m_hint->setObjectName(QStringLiteral("recorderHint"));
    m_hint->setFont(Fonts::font(Fonts::Style::Caption));
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    messages->addWidget(m_hint);
    // Takes up the reserved height that is not in use, so the error and the hint stay at the top
    // instead of spreading out.
    messages->addStretch(1);
    column->addWidget(m_messages);
    column->addWidget(divider(this));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("recorderCancelButton"));
    m_cancel->setFlat(true);
    connect(m_cancel, &QPushButton::clicked, this, &HotKeyRecorderView::dismiss);
    bottom->addWidget(m_cancel);
    bottom->addStretch(1);
    // What the confirm button sets, as the badges elsewhere show it.
    m_combination = new Pill(QString(), Tint::Blue, this);
    m_combination->setObjectName(QStringLiteral("recorderCombination"));
    m_combination->setTextStyle(Fonts::Style::Headline);
    m_combination->setPadding(8, 4);
    bottom->addWidget(m_combination);
    m_confirm = new TintButton(QString(), Tint::Blue, TintButton::Look::Filled, this);
    m_confirm->setObjectName(QStringLiteral("recorderConfirmButton"));
    m_confirm->setTextStyle(Fonts::pixelSize(Fonts::Style::Body));
    m_confirm->setPadding(16, 6);
    m_confirm->setRadius(6);
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, &HotKeyRecorderView::confirm);
    bottom->addWidget(m_confirm);
    column->addLayout(bottom);
    // Has to come last, because it touches the prompt, the error label, both icon buttons and the
    // cells.
    applyColors();
}

void HotKeyRecorderView::applyColors()
{
    // Only WindowText is changed in a copy of the label's palette, so its other roles are kept.
    // The new palette goes to the child label and not to this view, so changeEvent() is not
    // triggered again from here.
    QPalette blueText = m_recordingPrompt->palette();
    blueText.setColor(QPalette::WindowText, tintColor(Tint::Blue, isDarkPalette(palette())));
    m_recordingPrompt->setPalette(blueText);
    QPalette redText = m_error->palette();
    redText.setColor(QPalette::WindowText, tintColor(Tint::Red, isDarkPalette(palette())));
    m_error->setPalette(redText);
    m_close->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), secondaryTextColor(palette())));
    m_record->setIcon(Icons::icon(QStringLiteral("keyboard"), palette().color(QPalette::ButtonText)));
    // The selection is read from the property that render() stores on each cell. Before the first
    // render() the property is unset and reads as false, so the cells start out grey.
    for (QPushButton* cell : std::as_const(m_cells))
        styleCell(cell, cell->property("selected").toBool());
}

void HotKeyRecorderView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive before build() has run. m_error is the last of the single
    // widgets applyColors() uses to be created, so once it is set the others exist too.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && m_error)
        applyColors(); // light or dark: the tinted texts follow
}

void HotKeyRecorderView::reserveRoom()
{
    // The grid: whole rows only.
    const int cellHeight = m_cells.constFirst()->sizeHint().height();
    // With cells 36 pixels high this gives 3 * 36 + 2 * 12 = 132: three rows and the two gaps
    // between them. The height is fixed on the stack, so the recording panel gets the same room
    // and switching pages moves nothing.
    m_stack->setFixedHeight(kVisibleRows * cellHeight + (kVisibleRows - 1) * kRowSpacing);
    // One step is a row and its gap, 48 pixels for a 36-pixel cell, so stepping from the top
    // leaves whole rows in view.
    m_grid->verticalScrollBar()->setSingleStep(cellHeight + kRowSpacing);
    // The messages: the longest error above the hint, wrapped to the
    // recorder's width.
    const int width = kWidth - 2 * kMargin;
    // The errors are measured with the label's own font and in the text errorText() will show, so
    // a translation that wraps to more lines gets its room. The rectangle's height of 1000 is just
    // space to wrap into; the result is the height of the text.
    const QFontMetrics metrics(m_error->font());
    int error = 0;
    for (const QString& text : {HotKeyRecorderModel::noModifierError(), HotKeyRecorderModel::shiftOnlyError(),
                                HotKeyRecorderModel::unknownKeyError()})
        error = std::max(error,
                         metrics.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, errorText(text)).height());
    const int hint = QFontMetrics(m_hint->font())
                         .boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap | Qt::AlignCenter, m_hint->text())
                         .height();
    // For an error of 30 pixels and a hint of 15 this reserves 30 + 6 + 15 = 51. Both are measured
    // from their texts, so it does not matter that one of them may be hidden at the moment.
    m_messages->setMinimumHeight(error + m_messages->layout()->spacing() + hint);
    // The bottom row: as tall with the confirm button as without it.
    m_cancel->setMinimumHeight(std::max(m_confirm->sizeHint().height(), m_combination->sizeHint().height()));
}

// Safe to repeat: it overwrites each text in place. The closing order counts, as reserveRoom()
// measures the hint just set, and render() then puts the error and the confirm button into the new
// language.
void HotKeyRecorderView::applyTexts()
{
    const auto set = [](QWidget* widget, const QString& text) {
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(text);
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            button->setText(text);
        widget->setAccessibleName(text);
    };
    set(m_title, localized(QStringLiteral("set_keyboard_shortcut")));
    // A missing project and a project without a name both show the placeholder; a name that is set
    // but empty is shown as it is.
    const QString name = m_project && m_project->name ? *m_project->name : localized(QStringLiteral("project_unknown"));
    m_subtitle->setFullText(format(localized(QStringLiteral("for %@")), name));
    // This button has only an icon, so its name is set without a text and serves as the tooltip
    // too.
    m_close->setAccessibleName(localized(QStringLiteral("button_close")));
    m_close->setToolTip(m_close->accessibleName());
    set(m_choose, localized(QStringLiteral("choose_keyboard_shortcut")));
    set(m_record, localized(QStringLiteral("record_custom")));
    set(m_recordingPrompt, localized(QStringLiteral("Press your desired key combination...")));
    set(m_cancelRecording, localized(QStringLiteral("Cancel Recording")));
    set(m_hint, localized(QStringLiteral("Available shortcuts are shown above.")));
    set(m_cancel, localized(QStringLiteral("button_cancel")));
    // Just the spoken description is renewed here. The cell's text must stay the preset's name,
    // since render() finds the selected cell by it.
    const QList<HotKeyPreset>& presets = HotKeyRecorderModel::presets();
    for (int i = 0; i < m_cells.size(); ++i)
        HotKeyText::describe(m_cells[i], HotKeyText::spelled(presets[i].keyCode, presets[i].modifiers));
    reserveRoom();
    render();
}

// Redraws everything from the model and keeps no state of its own apart from the cells' property,
// so it can run at any time after build() and any number of times.
void HotKeyRecorderView::render()
{
    const bool recording = m_model.isRecording();
    m_record->setEnabled(!recording);
    m_stack->setCurrentIndex(recording ? 1 : 0);
    const auto selected = m_model.selectedPreset();
    // Remembered for the scrolling below, which is put off to the next pass of the event loop. The
    // cell is also the timer's context object, so the call is dropped if the cell is destroyed
    // first.
    QPushButton* selectedCell = nullptr;
    for (QPushButton* cell : std::as_const(m_cells)) {
        // With no preset selected this is false for every cell, which clears an earlier highlight.
        const bool on = selected && selected->name == cell->text();
        // Kept so that applyColors() can restyle the cell after a palette change without asking
        // the model.
        cell->setProperty("selected", on);
        styleCell(cell, on);
        if (on)
            selectedCell = cell;
    }
    // The chosen cell whole in view, also one of the rows below the fold
    // (once laid out: a preset may be chosen before the window shows).
    if (selectedCell && !recording)
        QTimer::singleShot(0, selectedCell, [this, selectedCell] { m_grid->ensureWidgetVisible(selectedCell, 0, 0); });
    m_error->setText(errorText(m_model.errorMessage()));
    m_error->setAccessibleName(m_error->text());
    m_error->setVisible(!m_model.errorMessage().isEmpty());
    // The hint speaks of the shortcuts above it, which the recording panel covers while recording.
    m_hint->setVisible(!recording);
    switch (m_model.confirmAction()) {
    case HotKeyRecorderModel::Confirm::Preset: m_confirm->setText(localized(QStringLiteral("Set Shortcut"))); break;
    case HotKeyRecorderModel::Confirm::Custom:
        m_confirm->setText(localized(QStringLiteral("Set Custom Shortcut")));
        break;
    // Leaves the last text in place; whether the button shows at all is decided by the combination
    // below.
    case HotKeyRecorderModel::Confirm::None: break;
    }
    m_confirm->setAccessibleName(m_confirm->text());
    const auto combination = m_model.confirmedCombination();
    m_confirm->setVisible(combination.has_value());
    m_combination->setVisible(combination.has_value());
    if (combination) {
        m_combination->setText(HotKeyText::glyphs(combination->keyCode, combination->modifiers));
        HotKeyText::describe(m_combination, HotKeyText::spelled(combination->keyCode, combination->modifiers));
    }
}

// Runs the callback before dismissing, so the combination is handed on while the view is still
// open. Without a combination it does nothing and the window stays.
void HotKeyRecorderView::confirm()
{
    const auto combination = m_model.confirmedCombination();
    if (!combination)
        return;
    // The callback is taken out of the member before it runs, so a second confirm, even one
    // arriving during the call, finds nothing to hand on. The explicit nullptr is needed because a
    // moved-from std::function is in an unspecified state.
    Callback callback = std::move(m_onHotKeyRecorded);
    m_onHotKeyRecorded = nullptr;
    if (callback)
        callback(combination->keyCode, combination->modifiers);
    dismiss();
}

// The common end of the close button, the cancel button and confirm(). The callback is not touched
// here, so leaving by the first two reports nothing.
void HotKeyRecorderView::dismiss()
{
    m_model.stopRecording();
    // Inside a modal window the window has to be closed through its handle. When the view is shown
    // on its own there is no valid handle, and it closes itself.
    const ModalWindowHandle handle = ModalWindowHandle::forWidget(this);
    if (handle.isValid())
        handle.close();
    else
        close();
}

} // namespace wisp
