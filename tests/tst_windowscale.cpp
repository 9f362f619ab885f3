// The phone's scale on the screen: the fit to a screen's free area, a scale
// fixed by hand, and a skin's form reduced to a scale.
#include "formscale.h"
#include "pixelfonts.h"
#include "scriptedbrowser.h"
#include "timage.h"
#include "skins.h"
#include "windowscale.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cmath>

using namespace keitai;

// Table-driven checks: Qt Test runs fit, formScaled and fixed once per row of the matching _data
// slot, and QFETCH reads that row's columns. The first two build real skin forms while a
// TScriptedEngine::Install is alive; formScaled then compares a reduced form with a full-size
// twin, control by control. The last feeds FixedScale from the arguments, an environment variable
// and a settings file, and checks which one wins. The environment is shared by the whole process,
// so every row sets it afresh before the call.
class TestWindowScale : public QObject
{
    Q_OBJECT

private slots:
    void fit_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<qreal>("scale");
        // Free areas of school screens, bare and with a 40-pixel panel.
        QTest::newRow("tall 1366x768") << "tall" << QSize(1366, 768) << 0.76;
        // Expected scales are cut down to hundredths, not rounded: a form 1000 high in 728 gives
        // 0.728, so 0.72. Rounding up to 0.73 would need 730 pixels and overrun the area.
        QTest::newRow("tall 1366x768, panel") << "tall" << QSize(1366, 728) << 0.72;
        QTest::newRow("tall 1280x720") << "tall" << QSize(1280, 720) << 0.72;
        QTest::newRow("tall 1024x768") << "tall" << QSize(1024, 768) << 0.76;
        // The height would allow 1.04, but the fit never enlarges the form here.
        QTest::newRow("tall 1920x1080: its own size") << "tall" << QSize(1920, 1040) << 1.0;
        QTest::newRow("compact 1366x768") << "compact" << QSize(1366, 768) << 0.99;
        QTest::newRow("compact 1366x768, panel") << "compact" << QSize(1366, 728) << 0.94;
        QTest::newRow("compact 1280x720") << "compact" << QSize(1280, 720) << 0.93;
        QTest::newRow("compact exactly fits") << "compact" << QSize(409, 769) << 1.0;
        // The smaller ratio counts: 300/409 is 0.733, while 2000/769 is above 2.
        QTest::newRow("narrow screen: the width decides") << "compact" << QSize(300, 2000) << 0.73;
        // A default QSize is invalid and counts as empty, so fit() skips its check against the
        // area.
        QTest::newRow("no screen known") << "tall" << QSize() << 1.0;
        // 50/1000 would be 0.05. At the floor of 0.25 the window is larger than the area, which is
        // why fit() checks containment only above 0.25.
        QTest::newRow("a tiny screen: not below a quarter") << "tall" << QSize(50, 50) << 0.25;
    }
    // On the forms' own sizes, as the program asks.
    void fit()
    {
        QFETCH(QString, skin);
        QFETCH(QSize, available);
        QFETCH(qreal, scale);
        const TScriptedEngine::Install scripted;
        QWidget form;
        (skin == u"tall" ? SetupTallSkin : SetupCompactSkin)(&form);
        const QSize window = form.size();
        const qreal fit = FitScale(window, available);
        QCOMPARE(fit, scale);
        // The scaled window lies whole within the area.
        if (!available.isEmpty() && fit > 0.25) {
            // For the narrow compact row, 409 * 0.73 is 298.57, which rounds to 299 and stays
            // within 300.
            QVERIFY(std::lround(window.width() * fit) <= available.width());
            QVERIFY(std::lround(window.height() * fit) <= available.height());
        }
    }

    // Every control of a skin's form at the scale: its edges and its font
    // the full-size form's times the scale, to the pixel; the pictures'
    // painted parts likewise.
    void formScaled_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("tall x0.72") << "tall" << 0.72;
        QTest::newRow("tall x0.76") << "tall" << 0.76;
        QTest::newRow("compact x0.93") << "compact" << 0.93;
        QTest::newRow("compact x0.5") << "compact" << 0.5;
    }
    void formScaled()
    {
        QFETCH(QString, skin);
        QFETCH(qreal, scale);
        const TScriptedEngine::Install scripted;
        QWidget full, form;
        for (QWidget *w : {&full, &form}) {
            (skin == u"tall" ? SetupTallSkin : SetupCompactSkin)(w);
            ApplyPixelFonts(w);
        }
        // Only one twin is scaled, and only after both have had ApplyPixelFonts, so the scale is
        // the one difference between them.
        ScaleForm(&form, scale);
        QCOMPARE(FormScale(&form), scale);
        QVERIFY(qAbs(form.width() - full.width() * scale) <= 1);
        QVERIFY(qAbs(form.height() - full.height() * scale) <= 1);
        // One pixel of slack allows for rounding: 409 at 0.93 is 380.37, so 380 and 381 pass and
        // 379 fails.
        const auto near = [scale](int got, int fullSize) { return qAbs(got - fullSize * scale) <= 1; };
        int checked = 0;
        for (QWidget *w : full.findChildren<QWidget *>()) {
            // Controls are paired by name, so unnamed ones cannot be matched; separate windows and
            // Qt's own qt_ helpers are left out too.
            if (w->objectName().isEmpty() || w->isWindow() || w->objectName().startsWith(u"qt_"))
                continue;
            auto *small = form.findChild<QWidget *>(w->objectName());
            QVERIFY(small);
            // QRect's right() and bottom() are one short of the true edge, hence the + 1 before
            // scaling.
            const QRect a = w->geometry(), b = small->geometry();
            QVERIFY2(near(b.left(), a.left()) && near(b.top(), a.top()) && near(b.right() + 1, a.right() + 1)
                         && near(b.bottom() + 1, a.bottom() + 1),
                     qPrintable(w->objectName()));
            // fontInfo() reports the font actually in use, which may differ from the one
            // requested.
            QVERIFY2(near(small->fontInfo().pixelSize(), w->fontInfo().pixelSize()), qPrintable(w->objectName()));
            if (auto *image = qobject_cast<TImage *>(w)) {
                const QRect p = image->PaintedRegion().boundingRect();
                // The cast relies on both forms coming from the same setup function, so equal
                // names mean equal classes.
                const QRect q = static_cast<TImage *>(small)->PaintedRegion().boundingRect();
                QVERIFY2(near(q.left(), p.left()) && near(q.right() + 1, p.right() + 1) && near(q.top(), p.top())
                             && near(q.bottom() + 1, p.bottom() + 1),
                         qPrintable(w->objectName()));
            }
            ++checked;
        }
        // Guards against a pass in which the filter above skipped nearly everything.
        QVERIFY(checked >= 20);
    }

    void fixed_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<qreal>("scale"); // 0: none fixed
        QTest::newRow("nothing") << QStringList{"kurivo-tall"} << "" << "" << 0.0;
        QTest::newRow("option") << QStringList{"kurivo-tall", "--scale", "2"} << "" << "" << 2.0;
        QTest::newRow("option with =") << QStringList{"kurivo-tall", "--scale=1.5"} << "" << "" << 1.5;
        QTest::newRow("option beats environment") << QStringList{"x", "--scale=1.25"} << "2" << "3" << 1.25;
        QTest::newRow("environment beats setting") << QStringList{"x"} << "2" << "3" << 2.0;
        QTest::newRow("setting") << QStringList{"x"} << "" << "3" << 3.0;
        // An unusable value still settles the matter: the setting of 3 is not consulted. In the
        // next row the option has no value at all, and the setting applies.
        QTest::newRow("a word in the option fixes nothing") << QStringList{"x", "--scale", "fit"} << "" << "3" << 0.0;
        QTest::newRow("option without a value: the setting") << QStringList{"x", "--scale"} << "" << "3" << 3.0;
        QTest::newRow("below 1") << QStringList{"x", "--scale=0.75"} << "" << "" << 0.75;
        QTest::newRow("too small") << QStringList{"x", "--scale=0.2"} << "" << "" << 0.0;
        QTest::newRow("too big") << QStringList{"x"} << "9" << "" << 0.0;
        QTest::newRow("not a number") << QStringList{"x"} << "" << "big" << 0.0;
    }
    void fixed()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, setting);
        QFETCH(qreal, scale);
        QTemporaryDir config;
        QVERIFY(config.isValid());
        // Settings are looked up in this row's own temporary directory, so neither the user's real
        // configuration nor an earlier row's file can affect the result.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        if (!setting.isEmpty()) {
            QVERIFY(QDir(config.path()).mkpath(QStringLiteral("kurivo")));
            QFile conf(config.filePath(QStringLiteral("kurivo/kurivo.conf")));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            // A key ahead of any section header is read by its plain name. The file closes at the
            // end of this block, so the line is written out before FixedScale runs.
            conf.write("scale=" + setting.toUtf8() + "\n");
        }
        // An empty column means no variable at all, so one inherited from the shell is removed as
        // well.
        if (environment.isEmpty())
            qunsetenv("KURIVO_SCALE");
        else
            qputenv("KURIVO_SCALE", environment.toUtf8());
        const std::optional<qreal> fixed = FixedScale(arguments);
        if (scale == 0)
            QVERIFY(!fixed);
        else
            QCOMPARE(fixed.value_or(-1), scale);
        qunsetenv("KURIVO_SCALE");
    }
};

// Supplies main() with the application object that the widgets need before they can be created.
QTEST_MAIN(TestWindowScale)
#include "tst_windowscale.moc"
