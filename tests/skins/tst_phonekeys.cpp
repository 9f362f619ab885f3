// The phone keys over the skin picture, in both skins, as the form paints
// them: at rest a key shows the picture's own key untouched (caption and
// all, no desktop button, no focus frame); held down it shades the key
// within its rounded outline and nothing outside. Run at a device pixel
// ratio of 2 too, where the form must paint the sharp picture.
#include "scriptedbrowser.h"
#include "skinwidget.h"
#include "tphonekey.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

const QString skinsDir = QStringLiteral(KURIVO_SKINS_DIR);

// What the form shows at the rectangle, in device pixels.
QImage Shown(QWidget *form, const QRect &r)
{
    return form->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
}

// The skin picture for the screen's density, cut to the rectangle given in
// form pixels.
QImage Picture(const QString &skin, qreal dpr, const QRect &r)
{
    const bool sharp = dpr > 1;
    const QImage img = QImage(skinsDir + u'/' + skin + (sharp ? u"/skin@2x.png"_qs : u"/skin.bmp"_qs))
                           .convertToFormat(QImage::Format_RGB32);
    const int f = sharp ? 2 : 1;
    return img.copy(r.x() * f, r.y() * f, r.width() * f, r.height() * f);
}

double MeanGrey(const QImage &img)
{
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += qGray(img.pixel(x, y));
    return sum / (img.width() * img.height());
}

} // namespace

class tst_PhoneKeys : public QObject
{
    Q_OBJECT

private:
    TScriptedEngine::Install m_engines;

private slots:
    void initTestCase()
    {
        const qreal dpr = qApp->devicePixelRatio();
        QVERIFY2(dpr == 1 || dpr == 2, qPrintable(QString::number(dpr)));
    }

    void keys_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("key");
        for (const char *skin : {"tall", "compact"})
            for (const char *key : {"btnUp", "btnCenter", "btnDown", "btnLeft", "btnRight", "btnMail", "btnNet", "btnEnd",
                                    "btnCall"})
                QTest::addRow("%s %s", skin, key) << QString::fromLatin1(skin) << QString::fromLatin1(key);
        for (const char *key : {"btn1", "btn5", "btn9", "btnStar", "btn0", "btnSharp"})
            QTest::addRow("tall %s", key) << u"tall"_qs << QString::fromLatin1(key);
    }
    void keys()
    {
        QFETCH(QString, skin);
        QFETCH(QString, key);
        auto form = MakeSkin(skin);
        auto *k = form->findChild<TPhoneKey *>(key);
        QVERIFY(k);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const qreal dpr = form->devicePixelRatioF();
        const QRect r = k->geometry();
        const QImage picture = Picture(skin, dpr, r);

        // At rest, and even when given the focus: the picture's key, untouched.
        QCOMPARE(Shown(form.get(), r), picture);
        k->setFocus(Qt::OtherFocusReason);
        QCOMPARE(Shown(form.get(), r), picture);

        // Held down: darker, within the key's outline only.
        k->setDown(true);
        const QImage down = Shown(form.get(), r);
        QVERIFY2(MeanGrey(down) < MeanGrey(picture) - 15,
                 qPrintable(QStringLiteral("%1 against %2").arg(MeanGrey(down)).arg(MeanGrey(picture))));
        const int f = dpr > 1 ? 2 : 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(r.width() * f - 1, 0), QPoint(0, r.height() * f - 1),
                                    QPoint(r.width() * f - 1, r.height() * f - 1)})
            QCOMPARE(down.pixel(corner), picture.pixel(corner));
        k->setDown(false);
        QCOMPARE(Shown(form.get(), r), picture);
    }

    // The caption stays the button's text, for the handlers and assistive
    // tools, though the picture draws it.
    void captionsStay()
    {
        auto form = MakeSkin(u"tall"_qs);
        QCOMPARE(form->findChild<TPhoneKey *>(u"btnCenter"_qs)->text(), u"表示"_qs);
        QCOMPARE(form->findChild<TPhoneKey *>(u"btnEnd"_qs)->text(), u"終了"_qs);
    }
};

QTEST_MAIN(tst_PhoneKeys)
#include "tst_phonekeys.moc"
