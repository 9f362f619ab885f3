// The mail list and the memos of both skins, at the scale the test runs at:
// the list shows whole rows only with the phone's own scroll bar (no desktop
// one), and a scrolled memo or list leaves no trail of what it painted.
#include "scriptedbrowser.h"
#include "skinwidget.h"
#include "texts.h"
#include "tlistbox.h"
#include "tmemo.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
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

    // Each skin in the font fontconfig gives the forms' family here, and in
    // the Japanese font a Japanese desktop prefers, whose line is much taller
    // for its pixel size.
    void listRows_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("family");
        for (const char *skin : {"tall", "compact"})
            for (const char *family : {"", "Noto Sans CJK JP"})
                QTest::addRow("%s %s", skin, *family ? family : "default") << QString::fromLatin1(skin)
                                                                           << QString::fromLatin1(family);
    }
    void listRows()
    {
        QFETCH(QString, skin);
        QFETCH(QString, family);
        if (!family.isEmpty() && !QFontDatabase::hasFamily(family))
            QSKIP(qPrintable(family + u" is not installed"_qs));
        auto form = MakeSkin(skin);
        auto *list = form->findChild<TListBox *>(u"ListBox1"_qs);
        QVERIFY(list);
        if (!family.isEmpty())
            for (QWidget *w : form->findChildren<QWidget *>())
                if (w->testAttribute(Qt::WA_SetFont)) {
                    QFont f = w->font();
                    f.setFamily(family);
                    w->setFont(f);
                }
        form->findChild<QWidget *>(u"pnlMail"_qs)->move(0, 0);
        form->findChild<QWidget *>(u"pnlURL"_qs)->hide();
        // Alone on the panel, as the mail menu and the boxes show it.
        for (QObject *o : list->parentWidget()->children())
            if (o->isWidgetType())
                static_cast<QWidget *>(o)->setVisible(o == list);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        if (!family.isEmpty())
            QCOMPARE(QFontInfo(list->font()).family(), family);
        const int height = list->viewport()->height();
        // Every row on display holds the ink of its text, as the window
        // shows it: the text's dark pixel rows, as many as the same text
        // painted on its own, stop short of the row's edges (a row too low
        // clips them there).
        auto inkRows = [](const QImage &image, QRect band, int right, int *first) {
            int last = -1;
            *first = -1;
            for (int y = qMax(0, band.top()); y <= band.bottom() && y < image.height(); ++y)
                for (int x = 0; x < right && x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < 110) {
                        if (*first < 0)
                            *first = y;
                        last = y;
                        break;
                    }
            return *first < 0 ? 0 : last - *first + 1;
        };
        auto rowsHoldInk = [&]() -> bool {
            // Below a ratio of 1 the widgets here paint a pixel for each
            // logical one (the window holds them so, unscaled): read them
            // painted at that size.
            qreal dpr = list->devicePixelRatioF();
            QImage shown;
            if (dpr < 1) {
                dpr = 1;
                shown = QImage(list->viewport()->size(), QImage::Format_RGB32);
                shown.fill(Qt::white);
                list->viewport()->render(&shown);
            } else {
                list->viewport()->repaint();
                shown = Held(list->viewport());
            }
            const int inkRight = qFloor(dpr * (list->ScrollTrack().isEmpty() ? list->viewport()->width()
                                                                             : list->ScrollTrack().left()));
            for (int i = 0; i < list->count(); ++i) {
                const QRect r = list->visualItemRect(list->item(i));
                if (!r.intersects(list->viewport()->rect()))
                    continue;
                const QString text = list->item(i)->text();
                const QFontMetrics fm = list->fontMetrics();
                QImage alone((QSizeF(fm.horizontalAdvance(text) + 20, fm.height() * 3) * dpr).toSize(), QImage::Format_RGB32);
                alone.setDevicePixelRatio(dpr);
                alone.fill(Qt::white);
                {
                    QPainter p(&alone);
                    p.setFont(list->font());
                    p.setPen(Qt::black);
                    p.drawText(QPointF(10, fm.height() * 1.5), text);
                }
                int first;
                const int ink = inkRows(alone, alone.rect(), alone.width(), &first);
                const int top = qCeil(r.top() * dpr), bottom = qFloor((r.bottom() + 1) * dpr) - 1;
                const int right = qMin(inkRight, qCeil((r.left() + fm.horizontalAdvance(text) + 10) * dpr));
                const int painted = inkRows(shown, QRect(0, top, 1, bottom - top + 1), right, &first);
                const int last = first + painted - 1;
                if (ink == 0 || first <= top || last >= bottom || painted < ink - 1) {
                    qWarning().noquote() << QStringLiteral("row %1 \"%2\": ink of %3 px shown as %4 (device rows %5-%6 of %7-%8)")
                                                .arg(i).arg(text).arg(ink).arg(painted).arg(first).arg(last).arg(top).arg(bottom);
                    return false;
                }
            }
            return true;
        };
        // The mail menu: its three items, each a whole row, none scrolled
        // out of sight.
        list->addItems({keitai::text::mailMenuInbox(), keitai::text::mailMenuOutbox(), keitai::text::mailMenuNew()});
        QCoreApplication::processEvents();
        QVERIFY2(list->RowsShown() >= 3, qPrintable(QStringLiteral("%1 rows of %2 in %3, for a font of %4 px with a line of %5")
                                                         .arg(list->RowsShown()).arg(list->RowHeight()).arg(height)
                                                         .arg(QFontInfo(list->font()).pixelSize()).arg(list->fontMetrics().height())));
        QVERIFY(list->ScrollTrack().isEmpty());
        for (int i = 0; i < 3; ++i)
            QVERIFY(list->viewport()->rect().contains(list->visualItemRect(list->item(i))));
        QVERIFY(rowsHoldInk());
        // A box: mail subjects with Latin descenders and brackets as well.
        list->clear();
        for (int i = 0; i < 12; ++i)
            list->addItem(QStringLiteral("Re: 予定 (jpg) %1").arg(i + 1));
        QCoreApplication::processEvents();
        QVERIFY(!list->verticalScrollBar()->isVisible());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QVERIFY(list->RowsShown() >= 1);
        // The rows share the height: no part of a further row shows.
        QVERIFY2(height - list->RowsShown() * list->RowHeight() < list->RowHeight() / 2 + list->RowsShown(),
                 qPrintable(QStringLiteral("%1 rows of %2 in %3").arg(list->RowsShown()).arg(list->RowHeight()).arg(height)));
        // Each row holds its text. (Not the font's whole line: a Japanese
        // font's line leaves room above and below its ink that a row need
        // not keep, so rows may be lower than fontMetrics().height().)
        QVERIFY(rowsHoldInk());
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
            QVERIFY(rowsHoldInk());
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
