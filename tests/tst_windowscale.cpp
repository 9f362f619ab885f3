// The phone's scale on the screen, without a window: the fit to a screen's
// free area and a scale fixed by hand.
#include "scriptedbrowser.h"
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

class TestWindowScale : public QObject
{
    Q_OBJECT

private slots:
    void fit_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<qreal>("scale");
        // Free areas of school screens with a 40-pixel panel, and bare ones.
        QTest::newRow("tall 1366x768, panel") << TallWindowSize << QSize(1366, 728) << 0.72;
        QTest::newRow("tall 1366x768") << TallWindowSize << QSize(1366, 768) << 0.76;
        QTest::newRow("tall 1280x720, panel") << TallWindowSize << QSize(1280, 680) << 0.68;
        QTest::newRow("tall 1024x768") << TallWindowSize << QSize(1024, 768) << 0.76;
        QTest::newRow("tall 1920x1080: its own size") << TallWindowSize << QSize(1920, 1040) << 1.0;
        QTest::newRow("compact 1366x768, panel") << CompactWindowSize << QSize(1366, 728) << 0.94;
        QTest::newRow("compact 1280x720") << CompactWindowSize << QSize(1280, 720) << 0.93;
        QTest::newRow("compact 1920x1080") << CompactWindowSize << QSize(1920, 1080) << 1.0;
        QTest::newRow("compact exactly fits") << CompactWindowSize << QSize(409, 769) << 1.0;
        QTest::newRow("narrow screen: the width decides") << CompactWindowSize << QSize(300, 2000) << 0.73;
        QTest::newRow("no screen known") << TallWindowSize << QSize() << 1.0;
        QTest::newRow("a tiny screen: not below a quarter") << TallWindowSize << QSize(50, 50) << 0.25;
    }
    void fit()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, available);
        QFETCH(qreal, scale);
        const qreal fit = FitScale(window, available);
        QCOMPARE(fit, scale);
        // The scaled window lies whole within the area.
        if (!available.isEmpty() && fit > 0.25) {
            QVERIFY(std::ceil(window.width() * fit) <= available.width());
            QVERIFY(std::ceil(window.height() * fit) <= available.height());
        }
    }

    // The sizes the fit is computed from are the forms' own.
    void windowSizes()
    {
        const TScriptedEngine::Install scripted;
        QWidget tall, compact;
        SetupTallSkin(&tall);
        SetupCompactSkin(&compact);
        QCOMPARE(tall.size(), TallWindowSize);
        QCOMPARE(compact.size(), CompactWindowSize);
    }

    void fixed_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<qreal>("scale"); // 0: none fixed
        QTest::newRow("nothing") << QStringList{"kurivo-tall"} << "" << "" << 0.0;
        QTest::newRow("option") << QStringList{"kurivo-tall", "--scale", "0.8"} << "" << "" << 0.8;
        QTest::newRow("option with =") << QStringList{"kurivo-tall", "--scale=1.5"} << "" << "" << 1.5;
        QTest::newRow("option beats environment") << QStringList{"x", "--scale=0.9"} << "0.7" << "0.6" << 0.9;
        QTest::newRow("environment beats setting") << QStringList{"x"} << "0.7" << "0.6" << 0.7;
        QTest::newRow("setting") << QStringList{"x"} << "" << "0.6" << 0.6;
        QTest::newRow("fit in the option") << QStringList{"x", "--scale", "fit"} << "" << "0.6" << 0.0;
        QTest::newRow("option without a value: the setting") << QStringList{"x", "--scale"} << "" << "0.6" << 0.6;
        QTest::newRow("too small") << QStringList{"x", "--scale=0.1"} << "" << "" << 0.0;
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
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        if (!setting.isEmpty()) {
            QVERIFY(QDir(config.path()).mkpath(QStringLiteral("kurivo")));
            QFile conf(config.filePath(QStringLiteral("kurivo/kurivo.conf")));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("scale=" + setting.toUtf8() + "\n");
        }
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

QTEST_MAIN(TestWindowScale)
#include "tst_windowscale.moc"
