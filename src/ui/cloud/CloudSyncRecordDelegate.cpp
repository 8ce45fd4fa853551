/*
 * Paints the rows of the sync history in three columns and works out how tall each row must be.
 * sizeHint() and paint() both fetch the record by row number from the same model and both break
 * the error message with errorLines(). The vertical steps in paint(), 4 px gaps and one caption
 * spacing per text line, repeat the sum in sizeHint(), so a change to one needs the same change in
 * the other.
 */
#include "ui/cloud/CloudSyncRecordDelegate.h"

#include "ui/cloud/SyncHistoryListModel.h"
#include "ui/cloud/SyncRecordTexts.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"
#include "util/Clock.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace wisp {

namespace {
constexpr int kPad = 8;
constexpr int kSymbol = 16;
constexpr int kGap = 8;
constexpr int kTextWidth = 170; // the middle column's width in the 300 px pane
} // namespace

// The model is held by reference and must outlive the painting. Index rows reach it unmapped, so
// the view has to show this very model, not a sorting or filtering proxy over it.
CloudSyncRecordDelegate::CloudSyncRecordDelegate(const SyncHistoryListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QStringList CloudSyncRecordDelegate::errorLines(const QString& error, int width) const
{
    const QFont font = Fonts::font(Fonts::Style::Caption);
    const QFontMetrics fm(font);
    QTextLayout layout(error, font);
    layout.beginLayout();
    QStringList lines;
    int secondStart = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A line has no extent until its width is set, so this comes before textStart() and
        // textLength() are read and before the next createLine() continues from its end.
        line.setLineWidth(width);
        if (lines.size() == 1)
            secondStart = line.textStart();
        lines.append(error.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    // Of four wrapped lines, say, the first stays and everything from secondStart on is elided as
    // one string. Eliding just the second line's own text would give no ellipsis, because that
    // text already fits the width.
    if (lines.size() > 2) // the rest ends in an ellipsis on the second line
        lines = {lines[0], fm.elidedText(error.mid(secondStart), Qt::ElideRight, width)};
    if (lines.isEmpty())
        lines.append(QString()); // an empty message still takes its line
    return lines;
}

QSize CloudSyncRecordDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CloudSyncRecord& r = m_model.record(index.row());
    const int headline = QFontMetrics(Fonts::font(Fonts::Style::Headline)).lineSpacing();
    const int caption = QFontMetrics(Fonts::font(Fonts::Style::Caption)).lineSpacing();
    // With a headline spacing of 18 and a caption spacing of 14, a row without an error is 8 + 18
    // + 4 + 14 + 8 = 52 px high; a two-line error adds 4 + 28 and makes it 84.
    int height = kPad + headline + 4 + caption + kPad;
    if (r.errorMessage)
        height += 4 + caption * static_cast<int>(errorLines(*r.errorMessage, kTextWidth).size());
    return QSize(option.rect.width(), height);
}

void CloudSyncRecordDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The style draws the row's background and selection from a copy without text and icon, so
    // nothing of its own shows under the columns painted below.
    QStyleOptionViewItem background = option;
    background.text.clear();
    background.icon = QIcon();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, p, option.widget);

    const CloudSyncRecord& r = m_model.record(index.row());
    const bool dark = isDarkPalette(option.palette);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? text : option.palette.color(QPalette::PlaceholderText);
    const QColor outcome = selected ? text : tintColor(SyncRecordTexts::outcomeTint(r.success), dark);
    const QColor errorColor = selected ? text : tintColor(Tint::Red, dark);

    p->save();
    const QRect area = option.rect.adjusted(kPad, kPad, -kPad, -kPad);
    p->drawPixmap(QRect(area.left(), area.top() + 2, kSymbol, kSymbol),
                  Icons::pixmap(SyncRecordTexts::outcomeSymbol(r.success), QSize(kSymbol, kSymbol), outcome,
                                p->device()->devicePixelRatioF()));

    // Right column: age over the outcome word.
    const QFont captionFont = Fonts::font(Fonts::Style::Caption);
    const QFontMetrics caption(captionFont);
    const QString age = SyncRecordTexts::age(r, Clock::now());
    const QString word = SyncRecordTexts::outcomeWord(r.success);
    const int rightWidth = std::max(caption.horizontalAdvance(age), caption.horizontalAdvance(word));
    p->setFont(captionFont);
    p->setPen(secondary);
    p->drawText(QRect(area.right() - rightWidth, area.top(), rightWidth, caption.lineSpacing()),
                Qt::AlignRight | Qt::AlignVCenter, age);
    p->setPen(outcome);
    p->drawText(QRect(area.right() - rightWidth, area.top() + caption.lineSpacing() + 4, rightWidth,
                      caption.lineSpacing()),
                Qt::AlignRight | Qt::AlignVCenter, word);

    // Middle column.
    const int left = area.left() + kSymbol + kGap;
    // In a 300 px row starting at x = 0, area runs from 8 to 291. With a right column of 60, left
    // is 32 and width is 291 - 60 - 8 - 32 = 191.
    const int width = area.right() - rightWidth - kGap - left;
    const QFont headlineFont = Fonts::font(Fonts::Style::Headline);
    const QFontMetrics headline(headlineFont);
    int y = area.top();
    p->setFont(headlineFont);
    p->setPen(text);
    p->drawText(QRect(left, y, width, headline.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                headline.elidedText(SyncRecordTexts::fileName(r.localPath), Qt::ElideMiddle, width));
    y += headline.lineSpacing() + 4;
    p->setFont(captionFont);
    p->setPen(secondary);
    p->drawText(QRect(left, y, width, caption.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                caption.elidedText(SyncRecordTexts::summaryLine(r), Qt::ElideRight, width));
    y += caption.lineSpacing();
    if (r.errorMessage) {
        y += 4;
        p->setPen(errorColor);
        // The cap keeps the line breaks the same as in sizeHint() wherever the column is at least
        // kTextWidth wide: at 191 px both wrap at 170.
        for (const QString& line : errorLines(*r.errorMessage, std::min(width, kTextWidth))) {
            p->drawText(QRect(left, y, width, caption.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += caption.lineSpacing();
        }
    }
    p->restore();
}

} // namespace wisp
