#include "ui/SearchRangesEdit.h"

#include "engine/SearchRange.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QToolTip>
#include <QtMath>

#include <algorithm>

namespace {
// Dark enough to read on a light background (about 7:1 on white).
const QColor wrongColor(0xb0, 0x00, 0x00);
} // namespace

SearchRangesEdit::SearchRangesEdit(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_margin(new QWidget(this))
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab leaves the list, as everywhere else in a dialog: no entry holds a
    // tab character.
    setTabChangesFocus(true);
    m_margin->setObjectName(QStringLiteral("marginReasons"));
    m_margin->installEventFilter(this);
    connect(this, &QPlainTextEdit::textChanged, this, &SearchRangesEdit::check);
    // The margin follows the lines as they scroll or are typed.
    connect(this, &QPlainTextEdit::updateRequest, m_margin, [this] { m_margin->update(); });
    check();
}

void SearchRangesEdit::setEntries(const QStringList &entries)
{
    setPlainText(entries.join(QLatin1Char('\n')));
}

QStringList SearchRangesEdit::entries() const
{
    QStringList entries;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString entry = block.text().trimmed();
        if (!entry.isEmpty())
            entries.append(entry);
    }
    return entries;
}

QString SearchRangesEdit::reasonAt(int line) const
{
    return m_reasons.value(line - 1);
}

void SearchRangesEdit::check()
{
    m_reasons.clear();
    m_problems.clear();
    QList<QTextEdit::ExtraSelection> marks;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QString reason;
        if (!block.text().trimmed().isEmpty()) {
            const SearchRange range = SearchRange::parse(block.text());
            reason = range.reason();
        }
        m_reasons.append(reason);
        if (reason.isEmpty())
            continue;
        m_problems.append({block.blockNumber() + 1, reason});
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(block);
        mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        mark.format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        mark.format.setUnderlineColor(wrongColor);
        marks.append(mark);
    }
    setExtraSelections(marks);
    m_margin->update();
    Q_EMIT checked();
}

// Room for the longest entry that can be right, a span of two full
// addresses with blanks around the dash; a longer line scrolls.
int SearchRangesEdit::textColumnWidth() const
{
    const QFontMetrics metrics(font());
    return metrics.horizontalAdvance(QStringLiteral("255.255.255.255 - 255.255.255.255"))
        + 2 * metrics.averageCharWidth() + 2 * qCeil(document()->documentMargin());
}

// The reasons are the check's own sentences: one entry of each kind that
// fails finds the longest, so that the margin is made wide enough for any
// of them before the first one shows, and typing never finds it too narrow.
int SearchRangesEdit::widestReason() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const char *sample : {"x", "10.0.0.9-10.0.0.1", "10.0.0.0/8", "10.0.0.0/33", "224.0.0.1", "127.0.0.1",
                               "0.0.0.1", "255.255.255.255"}) {
        const QString reason = SearchRange::parse(QLatin1String(sample)).reason();
        widest = std::max(widest, metrics.horizontalAdvance(reason));
    }
    return widest + 2 * metrics.averageCharWidth();
}

QSize SearchRangesEdit::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int frame = 2 * frameWidth();
    return QSize(textColumnWidth() + widestReason() + scrollBar + frame,
                 8 * metrics.lineSpacing() + 2 * qCeil(document()->documentMargin()) + frame);
}

QSize SearchRangesEdit::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int frame = 2 * frameWidth();
    return QSize(textColumnWidth() + 12 * metrics.averageCharWidth() + scrollBar + frame,
                 4 * metrics.lineSpacing() + 2 * qCeil(document()->documentMargin()) + frame);
}

void SearchRangesEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    placeMargin();
}

void SearchRangesEdit::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        placeMargin();
        updateGeometry();
    }
}

// The text keeps a column wide enough for an entry; the margin takes the
// rest, between the text and the scroll bar. The room of the scroll bar is
// kept whether it shows or not, so that the margin stays put as lines come.
void SearchRangesEdit::placeMargin()
{
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int width = std::max(0, contentsRect().width() - textColumnWidth() - scrollBar);
    setViewportMargins(0, 0, width, 0);
    const QRect view = viewport()->geometry();
    m_margin->setGeometry(view.right() + 1, view.top(), width, view.height());
}

bool SearchRangesEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_margin)
        return QPlainTextEdit::eventFilter(watched, event);
    if (event->type() == QEvent::Paint) {
        paintMargin();
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        // The whole reason, where the margin is too narrow for it.
        auto *help = static_cast<QHelpEvent *>(event);
        const QTextBlock block = cursorForPosition(QPoint(0, help->pos().y())).block();
        const QRectF line = blockBoundingGeometry(block).translated(contentOffset());
        const QString reason = m_reasons.value(block.blockNumber());
        if (line.top() <= help->pos().y() && help->pos().y() < line.bottom() && !reason.isEmpty())
            QToolTip::showText(help->globalPos(), reason, m_margin);
        else
            QToolTip::hideText();
        return true;
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

// Each wrong line's reason level with the line, as far as the margin
// shows; the margin's top is the text's.
void SearchRangesEdit::paintMargin()
{
    QPainter painter(m_margin);
    painter.fillRect(m_margin->rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Midlight));
    painter.drawLine(0, 0, 0, m_margin->height());
    const QFontMetrics metrics(font());
    const int pad = metrics.averageCharWidth();
    const int room = m_margin->width() - 2 * pad;
    if (room <= 0)
        return;
    painter.setFont(font());
    painter.setPen(wrongColor);
    QTextBlock block = firstVisibleBlock();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    while (block.isValid() && top <= m_margin->height()) {
        const qreal height = blockBoundingRect(block).height();
        const QString reason = m_reasons.value(block.blockNumber());
        if (block.isVisible() && !reason.isEmpty()) {
            painter.drawText(QRect(pad, qRound(top), room, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(reason, Qt::ElideRight, room));
        }
        top += height;
        block = block.next();
    }
}
