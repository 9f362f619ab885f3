// The phone's status bar and screens as the pupil sees them, in both skins:
// the clock, 圏外 on the bar's own shading, a full inbox, a long mail
// scrolled, the composer with a character on offer. With KURIVO_SHOTS set to
// a folder, each state is also saved there as a picture of the window.
// Each also on a phone reduced to fit school screens (1366 x 768, 1280 x 720,
// 1024 x 768), as the program reduces it.
#include "formscale.h"
#include "hold.h"
#include "keypad.h"
#include "phonedialog.h"
#include "phonefixture.h"
#include "scriptedbrowser.h"
#include "skins.h"
#include "tform1.h"
#include "timage.h"
#include "tlistbox.h"
#include "tmemo.h"
#include "tpanel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QWheelEvent>

#include <memory>
#include <optional>

using namespace keitai;

class TstStatusBar : public QObject
{
    Q_OBJECT

    TScriptedEngine::Install m_engines;
    TPhoneTestEnvironment m_phone{QStringLiteral("PC01")};

    // The phone of the row at hand (skins_data), started in a folder of its
    // own and shown at the row's scale; null when it did not start.
    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<TForm1> Start()
    {
        QFETCH(QString, skin);
        QFETCH(qreal, scale);
        m_dir.emplace();
        auto form = skin == u"tall" ? StartPhone(*m_dir, u"http://server/index.php"_qs, SetupTallSkin)
                                    : StartPhone(*m_dir, u"http://server/index.php"_qs, SetupCompactSkin, u"メール "_qs);
        if (form) {
            ScaleForm(form.get(), scale);
            form->show();
            if (!QTest::qWaitForWindowExposed(form.get()))
                form.reset();
        }
        return form;
    }
    // With KURIVO_SHOTS set to a folder, a picture of `window` there, named
    // after the row and `what`.
    static void Shot(QWidget *window, const QString &what)
    {
        QFETCH(QString, shot);
        const QString folder = qEnvironmentVariable("KURIVO_SHOTS");
        if (!folder.isEmpty())
            window->grab().save(QDir(folder).filePath(shot + u'-' + what + QStringLiteral(".png")));
    }

private slots:
    void skins_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QString>("shot"); // the pictures' names begin so
        QTest::newRow("tall") << u"tall"_qs << 1.0 << u"tall"_qs;
        QTest::newRow("compact") << u"compact"_qs << 1.0 << u"compact"_qs;
        // The fits of 1366 x 768 and 1024 x 768, and of 1280 x 720.
        QTest::newRow("tall x0.76") << u"tall"_qs << 0.76 << u"tall-x0.76"_qs;
        QTest::newRow("tall x0.72") << u"tall"_qs << 0.72 << u"tall-x0.72"_qs;
        QTest::newRow("compact x0.99") << u"compact"_qs << 0.99 << u"compact-x0.99"_qs;
        QTest::newRow("compact x0.93") << u"compact"_qs << 0.93 << u"compact-x0.93"_qs;
    }

    // H:MM of the time now, in the bar left of the battery, over the bar.
    void clock_data() { skins_data(); }
    void clock()
    {
        auto form = Start();
        QVERIFY(form);
        const QTime before = QTime::currentTime();
        const QString shown = form->lblClock->text();
        const QTime after = QTime::currentTime();
        QVERIFY2(shown == before.toString(u"H:mm"_qs) || shown == after.toString(u"H:mm"_qs), qPrintable(shown));
        QVERIFY(form->lblClock->isVisibleTo(form.get()));
        QVERIFY(form->Image2->geometry().contains(form->lblClock->geometry()));
        QVERIFY(!form->lblClock->autoFillBackground());
        Shot(form.get(), u"clock"_qs);
    }

    // 圏外 covers the antenna bars with the bar's own silver: along its
    // edges, where no letter is, the window shows what the bar shows in the
    // bar's blank middle at the same height.
    void outOfService_data() { skins_data(); }
    void outOfService()
    {
        auto form = Start();
        QVERIFY(form);
        form->lblSignal->show();
        QCoreApplication::processEvents();
        const QImage window = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = window.devicePixelRatio();
        const QRect mark = form->lblSignal->geometry();
        const int blankX = form->Image2->x() + Scaled(form.get(), 110);
        int differ = 0;
        for (int y = mark.top(); y <= mark.bottom(); ++y) {
            const QColor bar = window.pixelColor(QPoint(blankX, y) * dpr);
            const QColor edge = window.pixelColor(QPoint(mark.left(), y) * dpr);
            if (qAbs(bar.lightness() - edge.lightness()) > 6)
                ++differ;
        }
        QVERIFY2(differ == 0, qPrintable(QStringLiteral("%1 rows differ from the bar").arg(differ)));
        // The bar is shaded: the mark is no flat box.
        QVERIFY(window.pixelColor(QPoint(mark.left(), mark.top()) * dpr)
                != window.pixelColor(QPoint(mark.left(), mark.bottom()) * dpr));
        Shot(form.get(), u"kengai"_qs);
    }

    // Screens the pupil looks at first, saved for a look; each checked for
    // what it must show.
    void screens_data() { skins_data(); }
    void screens()
    {
        auto form = Start();
        QVERIFY(form);
        for (int i = 0; i < 12; ++i)
            AppendMail(form->RecvBox, {QStringLiteral("PC%1").arg(i + 2, 2, 10, QLatin1Char('0')),
                                       u"2026/12/21 10:00:00"_qs, QStringLiteral("お知らせ その%1").arg(i + 1),
                                       QStringLiteral("本文%1").arg(i + 1)});
        QString longBody;
        for (int i = 0; i < 25; ++i)
            longBody += QStringLiteral("%1行目：明日の持ち物は体操服です。\n").arg(i + 1);
        AppendMail(form->RecvBox, {u"PC02"_qs, u"2026/12/21 11:00:00"_qs, u"長いメール"_qs, longBody});
        form->btnMailClick();
        form->ListBox1->SetItemIndex(0);
        form->ListBox1Click();
        QCOMPARE(form->ScreenMode, u"RM"_qs);
        auto *list = static_cast<TListBox *>(form->ListBox1);
        QVERIFY(list->count() > list->RowsShown());
        QVERIFY(!list->ScrollTrack().isEmpty());
        Shot(form.get(), u"inbox"_qs);

        auto *memo = qobject_cast<TMemo *>(form->txtNewBody);
        QVERIFY(memo);
        QVERIFY(memo->MoreBelow());
        const QPointF at = memo->viewport()->rect().center();
        QWheelEvent wheel(at, memo->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(memo->viewport(), &wheel);
        QCoreApplication::processEvents();
        QVERIFY(memo->verticalScrollBar()->value() > 0);
        Shot(form.get(), u"longmail"_qs);

        // The composer (reply) with a character on offer, on the tall phone's pad.
        form->btnMailClick();
        QCOMPARE(form->ScreenMode, u"NM"_qs);
        QCoreApplication::processEvents();
        form->txtNewBody->clear();
        form->txtNewBody->setFocus();
        if (auto *five = form->findChild<QPushButton *>(u"btn5"_qs)) {
            QTest::mouseClick(five, Qt::LeftButton);
            QTest::mouseClick(five, Qt::LeftButton);
            QCOMPARE(form->Keypad->Candidate(), u"に"_qs);
        }
        Shot(form.get(), u"composer"_qs);

        // The recipient's drop-down, a window Qt makes when it first opens,
        // comes in the scaled font with its rows whole, as wide as the field.
        form->ComboBoxMail->clear();
        form->ComboBoxMail->addItems({u"PC02"_qs, u"PC03"_qs, u"PC04"_qs});
        form->ComboBoxMail->showPopup();
        QAbstractItemView *view = form->ComboBoxMail->view();
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(view->fontInfo().pixelSize(), form->ComboBoxMail->fontInfo().pixelSize());
        QVERIFY(view->window()->width() >= form->ComboBoxMail->width());
        QVERIFY(view->visualRect(view->model()->index(2, 0)).bottom() < view->viewport()->height());
        Shot(view->window(), u"dropdown"_qs);
        form->ComboBoxMail->hidePopup();
    }

    // A dialog made after the phone was reduced comes at the phone's scale:
    // its style sheet's pixel sizes and its layout's margins with it, and it
    // shows whole on the screen.
    void dialog_data() { skins_data(); }
    void dialog()
    {
        QFETCH(qreal, scale);
        auto form = Start();
        QVERIFY(form);
        form->btnNetClick();
        QVERIFY(form->pnlURL->isVisible());
        TPhoneDialog *d = TPhoneDialog::Open(form->pnlURL, {u"お知らせ"_qs, u"メールを送れませんでした。"_qs, {},
                                                            u"閉じる"_qs, {}});
        QCoreApplication::processEvents();
        QCOMPARE(TPhoneDialog::Current(form->pnlURL), d);
        QPushButton *close = d->Button(u"閉じる"_qs);
        QVERIFY(close);
        QCOMPARE(close->fontInfo().pixelSize(), qRound(16 * scale));
        QCOMPARE(d->layout()->contentsMargins().left(), qRound(12 * scale));
        QCOMPARE(d->geometry(), form->pnlURL->rect());
        for (QWidget *w : d->findChildren<QWidget *>())
            QVERIFY2(d->rect().contains(QRect(w->mapTo(d, QPoint(0, 0)), w->size())), qPrintable(w->objectName()));
        Shot(form.get(), u"dialog"_qs);
        d->Answer(true);

        // The teacher's hold, made with the form, covers the scaled screen.
        form->Hold->Apply(u"先生の話を聞きましょう。"_qs);
        QCoreApplication::processEvents();
        auto *hold = form->findChild<QLabel *>(u"lblHold"_qs);
        QVERIFY(hold && hold->isVisible());
        QCOMPARE(hold->geometry(), form->pnlURL->geometry());
        QCOMPARE(hold->margin(), qRound(12 * scale));
        QCOMPARE(hold->fontInfo().pixelSize(), qRound(20 * scale));
        Shot(form.get(), u"hold"_qs);
        form->Hold->Apply(std::nullopt);
    }
};

QTEST_MAIN(TstStatusBar)
#include "tst_statusbar.moc"
