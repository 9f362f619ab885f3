// The mail list and the memos of both skins, at the scale the test runs at:
// the list shows whole rows only with the phone's own scroll bar (no desktop
// one), and a scrolled memo or list leaves no trail of what it painted.
#include "scriptedbrowser.h"
#include "skinwidget.h"
#include "tlistbox.h"
#include "tmemo.h"

#include <QApplication>
#include <QtMath>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <memory>

namespace {

// What the window holds of the widget now, as painted piece by piece.
QImage Held(QWidget *w)
{
    return w->screen()->grabWindow(w->window()->winId()).toImage().convertToFormat(QImage::Format_RGB32)
        .copy(QRect(w->mapTo(w->window(), QPoint(0, 0)) * w->devicePixelRatioF(), w->size() * w->devicePixelRatioF()));
}

void Wheel(QWidget *viewport, int steps)
{
    const QPointF at = viewport->rect().center();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

} // namespace

class tst_Scrolling : public QObject
{
    Q_OBJECT

    TScriptedEngine::Install m_engines;

private slots:
    void skins_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("tall") << u"tall"_qs;
        QTest::newRow("compact") << u"compact"_qs;
    }

    void listRows_data() { skins_data(); }
    void listRows()
    {
        QFETCH(QString, skin);
        auto form = MakeSkin(skin);
        auto *list = form->findChild<TListBox *>(u"ListBox1"_qs);
        QVERIFY(list);
        form->findChild<QWidget *>(u"pnlMail"_qs)->move(0, 0);
        form->findChild<QWidget *>(u"pnlURL"_qs)->hide();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        for (int i = 0; i < 12; ++i)
            list->addItem(QStringLiteral("メールの題名 %1").arg(i + 1));
        QCoreApplication::processEvents();
        QVERIFY(!list->verticalScrollBar()->isVisible());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        const int height = list->viewport()->height();
        QVERIFY(list->RowsShown() >= 1);
        // The rows share the height: no part of a further row shows.
        QVERIFY2(height - list->RowsShown() * list->RowHeight() < list->RowHeight() / 2 + list->RowsShown(),
                 qPrintable(QStringLiteral("%1 rows of %2 in %3").arg(list->RowsShown()).arg(list->RowHeight()).arg(height)));
        // Each row is tall enough for its font.
        QVERIFY(list->RowHeight() >= list->fontMetrics().height());
        for (int first : {0, 3, 8}) {
            list->scrollToItem(list->item(first), QAbstractItemView::PositionAtTop);
            list->verticalScrollBar()->setValue(qMin(first, list->verticalScrollBar()->maximum()));
            QCoreApplication::processEvents();
            for (int i = 0; i < list->count(); ++i) {
                const QRect r = list->visualItemRect(list->item(i));
                if (!r.intersects(list->viewport()->rect()))
                    continue;
                QVERIFY2(list->viewport()->rect().contains(r),
                         qPrintable(QStringLiteral("row %1 cut at the top %2, bottom %3 of %4")
                                        .arg(i).arg(r.top()).arg(r.bottom()).arg(height)));
            }
        }
        // The phone's own bar: in the list's right edge, its thumb at the end
        // when the last rows are shown.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QRect track = list->ScrollTrack(), thumb = list->ScrollThumb();
        QVERIFY(!track.isEmpty());
        QVERIFY(track.contains(thumb));
        QVERIFY(thumb.bottom() >= track.bottom() - 1);
        // The thumb is painted: its blue stands in the track's band, at its
        // height, and nowhere above it.
        QImage shown(list->viewport()->size(), QImage::Format_RGB32);
        shown.fill(Qt::white);
        list->viewport()->render(&shown);
        const qreal dpr = 1;
        auto blueRows = [&](int top, int bottom) {
            int rows = 0;
            for (int y = qFloor(top * dpr); y < qCeil(bottom * dpr) && y < shown.height(); ++y)
                for (int x = qFloor(track.left() * dpr); x < qCeil((track.right() + 1) * dpr) && x < shown.width(); ++x) {
                    const QColor c = shown.pixelColor(x, y);
                    if (c.blue() > 150 && c.red() < 80) {
                        ++rows;
                        break;
                    }
                }
            return rows;
        };
        QVERIFY(blueRows(thumb.top(), thumb.bottom() + 1) >= thumb.height() * dpr - 2);
        QCOMPARE(blueRows(track.top(), thumb.top() - 1), 0);
        // All rows on display: no bar.
        while (list->count() > list->RowsShown())
            delete list->takeItem(0);
        QVERIFY(list->ScrollTrack().isEmpty());
    }

    // The wheel scrolls the memo; what the window then holds is what a fresh
    // painting shows: no arrow or blank band left behind in the text.
    void noTrails_data() { skins_data(); }
    void noTrails()
    {
        QFETCH(QString, skin);
        auto form = MakeSkin(skin);
        auto *memo = form->findChild<TMemo *>(u"txtNewBody"_qs);
        auto *list = form->findChild<TListBox *>(u"ListBox1"_qs);
        QVERIFY(memo && list);
        form->findChild<QWidget *>(u"pnlMail"_qs)->move(0, 0);
        form->findChild<QWidget *>(u"pnlURL"_qs)->hide();
        QString text;
        for (int i = 0; i < 30; ++i)
            text += QStringLiteral("%1行目の文です。\n").arg(i + 1);
        memo->setPlainText(text);
        for (int i = 0; i < 12; ++i)
            list->addItem(QStringLiteral("題名 %1").arg(i + 1));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY(memo->MoreBelow());
        for (QAbstractScrollArea *area : std::initializer_list<QAbstractScrollArea *>{memo, list}) {
            // Alone on the panel, as a mail screen shows it.
            for (QObject *o : area->parentWidget()->children())
                if (o->isWidgetType())
                    static_cast<QWidget *>(o)->setVisible(o == area);
            QCoreApplication::processEvents();
            for (int steps : {1, 1, 2}) {
                Wheel(area->viewport(), steps);
                QTest::qWait(30);
                QCoreApplication::processEvents();
                QVERIFY(area->verticalScrollBar()->value() > 0);
                QImage held = Held(area->viewport());
                // The same place painted afresh, whole.
                area->viewport()->repaint();
                QImage fresh = Held(area->viewport());
                held.setDevicePixelRatio(1);
                fresh.setDevicePixelRatio(1);
                QCOMPARE(held, fresh);
            }
        }
    }
};

QTEST_MAIN(tst_Scrolling)
#include "tst_scrolling.moc"
