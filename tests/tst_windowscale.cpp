// The phone's scale on the screen fixed by hand, without a window.
#include "windowscale.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace keitai;

class TestWindowScale : public QObject
{
    Q_OBJECT

private slots:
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
        QTest::newRow("a word in the option fixes nothing") << QStringList{"x", "--scale", "fit"} << "" << "3" << 0.0;
        QTest::newRow("option without a value: the setting") << QStringList{"x", "--scale"} << "" << "3" << 3.0;
        QTest::newRow("below 1: Qt cannot paint it") << QStringList{"x", "--scale=0.75"} << "" << "" << 0.0;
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
