#include "tmemo.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// Room the arrow needs under the last whole line.
constexpr int CueHeight = 8;

} // namespace

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    // A scroll moves the painted pixels and repaints only the strip it opens,
    // so the blank below the last whole line and the arrow would move up with
    // the text and stay there as trails: the whole memo is painted afresh.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

TMemo::Lines TMemo::Measure() const
{
    Lines lines;
    const int height = viewport()->height();
    const QPointF offset = contentOffset();
    lines.wholeBottom = 0;
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        // A line's position is relative to its block; adding the block's top, shifted by the
        // scroll offset, gives viewport pixels.
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (box.top() >= height) {
            lines.cut = true;
            break;
        }
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal bottom = box.top() + line.y() + line.height();
            // With 16-pixel lines from the top of a 50-pixel viewport, bottoms fall at 16, 32 and
            // 48; the fourth, at 64, sets cut and wholeBottom stays 48.
            if (bottom > height) {
                lines.cut = true;
                break;
            }
            lines.wholeBottom = qCeil(bottom);
        }
        if (lines.cut)
            break;
    }
    return lines;
}

int TMemo::WholeLinesBottom() const
{
    const Lines lines = Measure();
    const int height = viewport()->height();
    // With more to come the arrow needs its room: give up the last whole line
    // rather than draw the arrow over it. Not while the pupil writes: the
    // line with the caret always stays in sight.
    if (!lines.cut || height - lines.wholeBottom >= CueHeight || hasFocus())
        return lines.wholeBottom;
    int bottom = 0;
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (box.top() >= height)
            break;
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal b = box.top() + line.y() + line.height();
            // In a 50-pixel viewport with line bottoms at 32 and 48, only 32 is within 42, so the
            // strip grows from 2 to 18 pixels.
            if (b <= height - CueHeight)
                bottom = qCeil(b);
        }
    }
    return bottom;
}

bool TMemo::MoreBelow() const { return Measure().cut; }

QRect TMemo::MoreCue() const
{
    const int w = viewport()->width();
    return QRect(w / 2 - 7, viewport()->height() - CueHeight + 1, 14, CueHeight - 2);
}

void TMemo::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (!MoreBelow())
        return;
    QPainter p(viewport());
    const int bottom = WholeLinesBottom();
    p.fillRect(QRect(0, bottom, viewport()->width(), viewport()->height() - bottom), palette().base());
    // While the memo has focus the strip can be shorter than the arrow, 2 pixels for example; it
    // is blanked but gets no arrow.
    if (viewport()->height() - bottom < CueHeight)
        return;
    const QRectF cue = MoreCue();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 102, 204));
    p.drawPolygon(QPolygonF{cue.topLeft(), cue.topRight(), QPointF(cue.center().x(), cue.bottom())});
}

void TMemo::mousePressEvent(QMouseEvent *event)
{
    // Above the strip, or with nothing more below, the press goes to the base class as usual.
    if (MoreBelow() && event->button() == Qt::LeftButton
        && event->position().y() >= WholeLinesBottom()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}
