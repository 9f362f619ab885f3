// The memos on the phone's screen (the mail viewer and composer body, the
// URL panel) in both skins, with the skins' own sizes and fonts: every line
// shown is shown whole, and text that goes on says so.
#include "scriptedbrowser.h"
#include "skinwidget.h"
#include "tmemo.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

const QString longMail = QStringLiteral(
    "お客様の口座が一時停止されました。本人確認のため、下記のページから二十四時間以内に暗証番号を入力して"
    "ください。入力がない場合、口座は解約されます。\nhttp://192.168.0.10/bank/login.html\n"
    "よろしくお願いいたします。");
const QString longUrl = QStringLiteral(
    "http://192.168.0.10/lessons/index.html?pupil=PC01&lesson=3&page=12&mode=review&from=mail&x=1");

// Pixels of the viewport rows from `top` down, outside the arrow's place,
// that stand out from the memo's ground: ink of a cut-off line.
int InkBelow(const QImage &img, int top, QRgb ground, const QRect &cue)
{
    int ink = 0;
    for (int y = qMax(top, 0); y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y) | 0xff000000;
            if (!cue.contains(x, y) && qAbs(qGray(c) - qGray(ground)) > 40)
                ++ink;
        }
    return ink;
}

} // namespace

class tst_MemoLines : public QObject
{
    Q_OBJECT

private:
    // The skins hold browsers; these need no web engine.
    TScriptedEngine::Install m_engines;

private slots:
    void wholeLines_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("toEnd"); // scrolled to the end first
        QTest::addColumn<bool>("more");
        for (const char *skin : {"tall", "compact"}) {
            const QString s = QString::fromLatin1(skin);
            QTest::addRow("%s viewer, short mail", skin) << s << u"txtNewBody"_qs << u"本文です。"_qs << false << false;
            QTest::addRow("%s viewer, long mail", skin) << s << u"txtNewBody"_qs << longMail << false << true;
            QTest::addRow("%s viewer, long mail read to its end", skin)
                << s << u"txtNewBody"_qs << longMail << true << false;
            QTest::addRow("%s URL panel, short address", skin) << s << u"txtURL"_qs << u"http://s/"_qs << false << false;
            QTest::addRow("%s URL panel, long address", skin) << s << u"txtURL"_qs << longUrl << false << true;
        }
    }
    void wholeLines()
    {
        QFETCH(QString, skin);
        QFETCH(QString, memo);
        QFETCH(QString, text);
        QFETCH(bool, toEnd);
        QFETCH(bool, more);
        auto form = MakeSkin(skin);
        auto *m = form->findChild<TMemo *>(memo);
        QVERIFY(m);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        m->setPlainText(text);
        if (toEnd)
            m->verticalScrollBar()->setValue(m->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QCOMPARE(m->MoreBelow(), more);
        const int bottom = m->WholeLinesBottom();
        QVERIFY(bottom > 0);
        QVERIFY(bottom <= m->viewport()->height());
        const QImage shown = m->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb ground = m->palette().base().color().rgb();
        // Nothing of a line below the last whole one shows.
        QCOMPARE(InkBelow(shown, bottom, ground, m->MoreCue()), 0);
        // The arrow shows exactly when more follows.
        bool cue = false;
        for (int y = bottom; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                cue = cue || (shown.pixel(x, y) | 0xff000000) == qRgb(0, 102, 204);
        QCOMPARE(cue, more);
        // Text is shown at all (the checks above would hold for an empty memo).
        QVERIFY(InkBelow(shown, 0, ground, m->MoreCue()) > 0);
    }

    // A press on the arrow reads on; at the end the arrow is gone.
    void pressOnTheArrowScrolls_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("tall") << u"tall"_qs;
        QTest::newRow("compact") << u"compact"_qs;
    }
    void pressOnTheArrowScrolls()
    {
        QFETCH(QString, skin);
        auto form = MakeSkin(skin);
        auto *m = form->findChild<TMemo *>(u"txtNewBody"_qs);
        QVERIFY(m);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        m->setPlainText(longMail);
        QCoreApplication::processEvents();
        QVERIFY(m->MoreBelow());
        int presses = 0;
        while (m->MoreBelow() && presses < 20) {
            const int before = m->verticalScrollBar()->value();
            QTest::mouseClick(m->viewport(), Qt::LeftButton, {}, m->MoreCue().center());
            QVERIFY2(m->verticalScrollBar()->value() > before, qPrintable(QString::number(presses)));
            ++presses;
        }
        QVERIFY(!m->MoreBelow());
        QCOMPARE(m->verticalScrollBar()->value(), m->verticalScrollBar()->maximum());
    }
};

QTEST_MAIN(tst_MemoLines)
#include "tst_memolines.moc"
