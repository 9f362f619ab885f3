// The one-pixel frames of the list, the memos and the edit on the phone's
// screen stay visible at every display scale: CTest runs this at 1, 1.5 and
// 2 times. At 1.5 the desktop style's frame lines fell between device pixels
// and the list lost its left and top lines.
#include "scriptedbrowser.h"
#include "skinwidget.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <memory>

namespace {

// Some device line within the outermost `band` lines of that side is darker
// than the ground by `contrast` grey levels over the middle four fifths.
bool FrameOnSide(const QImage &img, char side, int band, int ground, int contrast)
{
    const bool vertical = side == 'l' || side == 'r';
    const int length = vertical ? img.height() : img.width();
    const int depth = vertical ? img.width() : img.height();
    for (int d = 0; d < band && d < depth; ++d) {
        const int at = (side == 'l' || side == 't') ? d : depth - 1 - d;
        bool whole = true;
        for (int i = length / 10; i < length - length / 10 && whole; ++i) {
            const QRgb c = vertical ? img.pixel(at, i) : img.pixel(i, at);
            whole = qGray(c) < ground - contrast;
        }
        if (whole)
            return true;
    }
    return false;
}

} // namespace

class tst_Frames : public QObject
{
    Q_OBJECT

private:
    TScriptedEngine::Install m_engines;

private slots:
    void frames_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("control");
        for (const char *skin : {"tall", "compact"})
            for (const char *control : {"ListBox1", "txtNewBody", "txtNewSubject", "txtURL"})
                QTest::addRow("%s %s", skin, control) << QString::fromLatin1(skin) << QString::fromLatin1(control);
    }
    void frames()
    {
        QFETCH(QString, skin);
        QFETCH(QString, control);
        auto form = MakeSkin(skin);
        auto *w = form->findChild<QWidget *>(control);
        QVERIFY(w);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = w->devicePixelRatioF();
        const int ground = qGray(w->palette().base().color().rgb());
        const int band = int(std::ceil(dpr)) + 1;
        for (char side : {'l', 't', 'r', 'b'})
            QVERIFY2(FrameOnSide(img, side, band, ground, 40),
                     qPrintable(QStringLiteral("no frame on side %1 at %2 times").arg(QLatin1Char(side)).arg(dpr)));
    }
};

QTEST_MAIN(tst_Frames)
#include "tst_frames.moc"
