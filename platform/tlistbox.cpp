#include "tlistbox.h"

#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QtMath>

namespace {

// Every row as high as the list says.
class TRowDelegate : public QStyledItemDelegate
{
public:
    explicit TRowDelegate(TListBox *list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_list->RowHeight() > 0)
            size.setHeight(m_list->RowHeight());
        return size;
    }

private:
    TListBox *m_list;
};

constexpr int TrackWidth = 4;

} // namespace

TListBox::TListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setUniformItemSizes(true);
    setItemDelegate(new TRowDelegate(this));
    // The bar is painted over the rows: a scroll repaints the whole list,
    // so that no copy of it moves with them.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, viewport(), qOverload<>(&QWidget::update));
    FitRows();
}

void TListBox::FitRows()
{
    // A row of about 1.2 times the font's pixel size and some padding, then
    // as many of them as fit whole, sharing the height evenly. The forms give
    // font sizes as character heights and were laid out for a font whose line
    // is about that high; a Japanese font's line is near 1.45 times its size
    // (room above and below the ink), so sizing by it would drop rows. The
    // ink of Japanese and of Latin with accents and descenders spans about
    // 1.3 times the size in both the desktop and the Japanese fonts, which
    // the padding covers.
    const int natural = qCeil(QFontInfo(font()).pixelSize() * 1.2) + 4;
    const int height = viewport()->height();
    const int rows = qMax(1, height / natural);
    const int rowHeight = qMax(natural, height / rows);
    if (rows == m_rows && rowHeight == m_rowHeight)
        return;
    m_rows = rows;
    m_rowHeight = rowHeight;
    scheduleDelayedItemsLayout();
}

void TListBox::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    FitRows();
}

void TListBox::changeEvent(QEvent *event)
{
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FitRows();
}

QRect TListBox::ScrollTrack() const
{
    if (count() <= m_rows)
        return {};
    const QRect v = viewport()->rect();
    return QRect(v.right() - TrackWidth - 1, v.top() + 2, TrackWidth, v.height() - 4);
}

QRect TListBox::ScrollThumb() const
{
    const QRect track = ScrollTrack();
    if (track.isEmpty())
        return {};
    const int first = verticalScrollBar()->value();
    const int length = qMax(TrackWidth * 2, track.height() * m_rows / count());
    const int room = track.height() - length;
    const int last = qMax(1, count() - m_rows);
    return QRect(track.left(), track.top() + room * qMin(first, last) / last, TrackWidth, length);
}

void TListBox::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    const QRect track = ScrollTrack();
    if (track.isEmpty())
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 204, 214));
    p.drawRoundedRect(track, TrackWidth / 2.0, TrackWidth / 2.0);
    p.setBrush(QColor(0, 102, 204));
    p.drawRoundedRect(ScrollThumb(), TrackWidth / 2.0, TrackWidth / 2.0);
}

int TListBox::ItemIndex() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void TListBox::SetItemIndex(int index)
{
    const QSignalBlocker quiet(this);
    // An index out of range, not just -1, empties both the selection and the current row.
    if (index < 0 || index >= count()) {
        clearSelection();
        setCurrentRow(-1);
    } else {
        setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
    viewport()->update();
}

void TListBox::mousePressEvent(QMouseEvent *event)
{
    QListWidget::mousePressEvent(event);
    // A press on the entry already selected counts too; one on blank space does not.
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
        emit Click();
}

void TListBox::keyPressEvent(QKeyEvent *event)
{
    const int before = ItemIndex();
    // Without a selection the first arrow picks the first entry; Qt's own
    // current row (set on focus) would make it skip to the second.
    if (before < 0 && count() > 0 && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        SetItemIndex(0);
        emit Click();
        return;
    }
    QListWidget::keyPressEvent(event);
    // Down on the last entry leaves the selection as it was and emits nothing.
    if (ItemIndex() != before)
        emit Click();
}
