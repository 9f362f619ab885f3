// The phone's form in both skins: layout, start-up against a scripted
// browser, the hit test and the see-through shape.
#include "errors.h"
#include "phonedialog.h"
#include "scriptedbrowser.h"
#include "skins.h"
#include "tform1.h"
#include "timage.h"
#include "tlabel.h"
#include "tlistbox.h"
#include "tpanel.h"
#include "twebbrowser.h"
#include "winapi.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace keitai;

namespace {

// Just the exact text "tall" picks the tall skin. Any other name, a misspelt one included, gives
// the compact one without complaint.
TSkinSetup SkinByName(const QString &skin)
{
    return skin == u"tall" ? SetupTallSkin : SetupCompactSkin;
}

// The form is constructed but FormCreate is not run, so a test sees the bare layout: panels not
// yet hidden, browsers out of sight and the three timers enabled at 1000 ms. A test that runs the
// event loop for a while must stop those timers or run FormCreate itself.
std::unique_ptr<TForm1> MakeForm(const QString &skin)
{
    return std::make_unique<TForm1>(SkinByName(skin), QStringLiteral("メール "));
}

// The cast gives null for an engine of another class, and the callers use the result unchecked.
// The form's browsers must therefore have been made while m_engines was in place.
TScriptedEngine *Engine(TWebBrowser *browser)
{
    return qobject_cast<TScriptedEngine *>(browser->Engine());
}

// One expected control, the same for both skins except where a second rectangle is given. Rows are
// looked up by name, so their order here carries no meaning; stackingOnTheMailPanel checks the
// order of siblings.
struct Control
{
    const char *name;
    const char *cls;
    const char *parent;
    QRect tall;
    QRect compact; // null: as tall
    // A null pointer skips the text comparison altogether, while u"" demands an empty text, as for
    // btnUp and btnDown.
    const char16_t *caption;
    int px; // 0: inherits the form's 11 px
    bool bold;
    // Colours are compared as names. This one is checked for labels and panels, and fontColor and
    // centred for labels alone, so in rows of other classes these values have no effect. For a
    // label an empty string is itself the expected value.
    const char *color;
    const char *fontColor;
    bool centred;
};

// The layout tables of both skins.
const Control Controls[] = {
    {"Image1", "TImage", "Form1", {0, 0, 401, 1001}, {0, 0, 409, 769}, nullptr, 0, false, "", "", false},
    {"Image2", "TImage", "Form1", {55, 52, 281, 38}, {61, 94, 281, 38}, nullptr, 0, false, "", "", false},
    {"btnUp", "QPushButton", "Form1", {159, 570, 81, 32}, {163, 584, 75, 33}, u"", 24, false, "", "", false},
    {"btnCenter", "QPushButton", "Form1", {157, 608, 85, 35}, {163, 623, 75, 41}, u"表示", 24, false, "", "", false},
    {"btnDown", "QPushButton", "Form1", {155, 648, 89, 35}, {163, 670, 75, 35}, u"", 24, false, "", "", false},
    {"btnLeft", "QPushButton", "Form1", {68, 608, 81, 35}, {82, 623, 75, 41}, u"←", 24, false, "", "", false},
    {"btnRight", "QPushButton", "Form1", {250, 608, 81, 35}, {244, 623, 75, 41}, u"→", 24, false, "", "", false},
    {"btnMail", "QPushButton", "Form1", {55, 569, 70, 33}, {61, 568, 75, 33}, u"Mail", 19, false, "", "", false},
    {"btnNet", "QPushButton", "Form1", {273, 569, 70, 33}, {266, 568, 75, 33}, u"i-net", 19, false, "", "", false},
    {"btnEnd", "QPushButton", "Form1", {250, 690, 93, 36}, {256, 688, 53, 33}, u"終了", 19, false, "", "", false},
    {"WebBrowser1", "TWebBrowser", "Form1", {611, 28, 281, 393}, {611, 28, 281, 421}, nullptr, 0, false, "", "", false},
    {"WebBrowser2", "TWebBrowser", "Form1", {623, 484, 241, 229}, {}, nullptr, 0, false, "", "", false},
    {"pnlMail", "TPanel", "Form1", {583, 69, 281, 393}, {599, 98, 281, 421}, nullptr, 0, false, "clBtnFace", "", false},
    {"pnlURL", "TPanel", "Form1", {55, 90, 281, 393}, {61, 130, 281, 421}, nullptr, 0, false, "clGradientActiveCaption", "", false},
    {"lblMailTitle", "TLabel", "pnlMail", {0, 0, 281, 31}, {}, u"メール", 19, true, "clSkyBlue", "", true},
    {"lblNewAddress", "TLabel", "pnlMail", {16, 37, 265, 30}, {}, u"宛先アドレス", 19, false, "", "", false},
    {"ListBox1", "TListBox", "pnlMail", {8, 37, 265, 92}, {}, nullptr, 19, true, "", "", false},
    {"ComboBoxMail", "QComboBox", "pnlMail", {8, 68, 265, 31}, {}, nullptr, 19, false, "", "", false},
    {"lblNewSubject", "TLabel", "pnlMail", {16, 105, 265, 30}, {}, u"題名", 19, false, "", "", false},
    {"lblMailAddress", "TLabel", "pnlMail", {16, 135, 265, 30}, {}, u"宛先", 19, false, "", "", false},
    {"txtNewSubject", "QLineEdit", "pnlMail", {8, 135, 265, 31}, {}, u"txtNewSubject", 19, false, "", "", false},
    {"lblMailSend", "TLabel", "pnlMail", {16, 160, 249, 40}, {}, u"メール送信中", 19, true, "clHighlight", "clWhite", true},
    {"lblNewBody", "TLabel", "pnlMail", {16, 170, 265, 30}, {}, u"本文", 19, false, "", "", false},
    {"txtNewBody", "QPlainTextEdit", "pnlMail", {8, 200, 265, 155}, {8, 200, 265, 169}, u"txtMailBody", 19, false, "", "", false},
    {"lblButtonLeft", "TLabel", "pnlMail", {8, 358, 73, 26}, {8, 383, 73, 26}, u"送信", 16, true, "clHotLight", "clWhite", true},
    {"lblButtonUp", "TLabel", "pnlMail", {104, 358, 73, 15}, {104, 383, 73, 15}, u"削除", 11, true, "clHotLight", "clWhite", true},
    {"lblButtonCenter", "TLabel", "pnlMail", {104, 376, 73, 15}, {104, 401, 73, 15}, u"表示", 11, true, "clHotLight", "clWhite", true},
    {"lblButtonRight", "TLabel", "pnlMail", {200, 358, 73, 26}, {200, 383, 73, 26}, u"もどる", 16, true, "clHotLight", "clWhite", true},
    {"lblURL", "TLabel", "pnlURL", {13, 7, 252, 28}, {}, u"表示するURL", 21, false, "clSkyBlue", "", true},
    {"txtURL", "QPlainTextEdit", "pnlURL", {13, 41, 252, 97}, {}, u"txtURL", 21, false, "", "", false},
    {"btnURL", "QPushButton", "pnlURL", {48, 160, 169, 41}, {}, u"ページを表示する", 16, false, "", "", false},
    {"lblURL2", "TLabel", "pnlURL", {48, 240, 177, 19}, {}, u"Tesselin", 16, false, "clSkyBlue", "", false},
};

// The casts try the four kinds of widget that carry a caption in the table; TLabel is reached as a
// QLabel. Any other widget gives a null string, which compares equal to an empty caption, so a new
// kind of captioned control needs its own branch here.
QString TextOf(QWidget *w)
{
    if (auto *b = qobject_cast<QPushButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    return {};
}

// Writes url.txt into a folder of its own and makes it the working folder.
class WorkingFolder
{
public:
    // The old folder is read in the initialiser list, before the body changes to the new one. The
    // working folder belongs to the whole process, so an object of this class must exist before
    // FormCreate looks for url.txt and must outlive that call.
    WorkingFolder() : m_old(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    // The body runs before the members are destroyed, so the process has left the temporary folder
    // by the time QTemporaryDir removes it. Some systems refuse to remove a folder that is still
    // in use as the working folder.
    ~WorkingFolder() { QDir::setCurrent(m_old); }
    void WriteUrlTxt(const QByteArray &content)
    {
        QFile f(m_dir.filePath(QStringLiteral("url.txt")));
        // Opened without the Text flag, so line ends reach the disk exactly as the test row spells
        // them, "\r\n" as well as "\n". The QVERIFY macros would merely return from this helper
        // and let the test go on without its file; qFatal ends the run.
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write url.txt");
        f.write(content);
    }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

} // namespace

class TstForm : public QObject
{
    Q_OBJECT

    TScriptedEngine::Install m_engines;
    // Texts that reached the recording sink since the current test row began, in order of arrival.
    QStringList m_errors;
    TErrorSink m_oldSink;
    // A copy of the whole function table, taken before the replacements go in and written back at
    // the end.
    TWinApi m_oldApi;
    // In global coordinates, since the tests fill it with mapToGlobal. QTest's mouse events do not
    // change it, so a test that presses the mouse sets it to match.
    QPoint m_cursor;
    bool m_leftDown = false;

private slots:
    void initTestCase()
    {
        SetApplicationTitle(QStringLiteral("携帯電話指導用ブラウザ kurivo"));
        // A wrong caption makes QCOMPARE return from the lambda before the text is stored, so the
        // test is marked as failed and the text is missing from m_errors as well.
        m_oldSink = SetErrorSink([this](const QString &caption, const QString &text) {
            QCOMPARE(caption, QStringLiteral("携帯電話指導用ブラウザ kurivo"));
            m_errors << text;
        });
        m_oldApi = WinApi();
        // WinApi() returns a reference to the shared table, so these assignments take effect for
        // code that calls through it from now on. The next two lambdas read the members at the
        // time of the call, which lets a test move the cursor or press the button simply by
        // setting a field.
        WinApi().GetComputerName = [] { return QStringLiteral("PC01"); };
        WinApi().GetCursorPos = [this] { return m_cursor; };
        WinApi().LeftButtonDown = [this] { return m_leftDown; };
    }
    void cleanupTestCase()
    {
        // The sink and two of the table's functions hold a pointer to this object, so they have to
        // be taken out before it is destroyed.
        SetErrorSink(m_oldSink);
        WinApi() = m_oldApi;
    }
    // QTest calls this before each data row, not just once per function, so a row's expected
    // errors never include those of the row before.
    void init() { m_errors.clear(); }

    void window_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QSize>("client");
        // The tall client area is two pixels smaller each way than Image1, which the layout table
        // gives as 401 by 1001. In the compact skin the two sizes are equal.
        QTest::newRow("tall") << u"tall"_qs << QSize(399, 999);
        QTest::newRow("compact") << u"compact"_qs << QSize(409, 769);
    }
    void window()
    {
        QFETCH(QString, skin);
        QFETCH(QSize, client);
        auto form = MakeForm(skin);
        QCOMPARE(form->objectName(), u"Form1"_qs);
        QCOMPARE(form->size(), client);
        QCOMPARE(form->minimumSize(), client); // not resizable
        QCOMPARE(form->maximumSize(), client);
        QVERIFY(form->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(form->windowTitle(), u"Form1"_qs);
        QCOMPARE(form->Color(), u"clYellow"_qs);
        QCOMPARE(form->font().pixelSize(), 11);
        QCOMPARE(form->windowIcon().actualSize(QSize(48, 48)), QSize(48, 48));
        // Both browsers start out of sight; the phone screen is pnlURL's place.
        QVERIFY(form->WebBrowser1->x() >= client.width());
        QVERIFY(form->WebBrowser2->x() >= client.width());
        // The left edge alone puts a control out of sight: in the tall skin 583 against a width of
        // 399, in the compact skin 599 against 409.
        QVERIFY(form->pnlMail->x() >= client.width());
        // The browser and the mail panel take turns on the same screen area, so a difference in
        // size would leave a strip uncovered or overlap the keys. The common size is 281 by 393 in
        // the tall skin and 281 by 421 in the compact one.
        QCOMPARE(form->WebBrowser1->size(), form->pnlURL->size());
        QCOMPARE(form->pnlMail->size(), form->pnlURL->size());
        // Layout timers: enabled, 1000 ms, until start-up sets them.
        for (QTimer *t : {form->Timer1, form->Timer2, form->Timer3}) {
            QVERIFY(t->isActive());
            QCOMPARE(t->interval(), 1000);
        }
    }

    // Crosses both skins with the whole table. The row's index travels through the data column
    // instead of the struct, so Control needs no registration with Qt's meta-type system, and a
    // row added to the table is tested in both skins without further change.
    void controls_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<int>("row");
        for (const char *skin : {"tall", "compact"})
            for (int i = 0; i < int(std::size(Controls)); ++i)
                QTest::addRow("%s %s", skin, Controls[i].name) << QString::fromLatin1(skin) << i;
    }
    void controls()
    {
        QFETCH(QString, skin);
        QFETCH(int, row);
        const Control &c = Controls[row];
        auto form = MakeForm(skin);
        // findChild searches all levels, so it also finds what sits inside the panels. The
        // comparison of the parent below then pins down the level.
        auto *w = form->findChild<QWidget *>(QLatin1String(c.name));
        QVERIFY(w);
        // inherits compares class names along the meta-object chain, so a subclass of the named
        // class passes too. On failure the message gives the class actually found.
        QVERIFY2(w->inherits(c.cls), w->metaObject()->className());
        QCOMPARE(w->parentWidget()->objectName(), QLatin1String(c.parent));
        // For example, btnUp in the compact skin is expected at 163, 584, while WebBrowser2 has a
        // null second rectangle and is expected at 623, 484 in both skins.
        const QRect expected = skin == u"compact" && !c.compact.isNull() ? c.compact : c.tall;
        QCOMPARE(w->geometry(), expected);
        if (c.caption)
            QCOMPARE(TextOf(w), QString::fromUtf16(c.caption));
        QCOMPARE(w->font().pixelSize(), c.px ? c.px : 11);
        QCOMPARE(w->font().bold(), c.bold);
        // A prefix is enough, so a family name with something after "Tahoma" also passes.
        QVERIFY(w->font().family().startsWith(u"Tahoma"_qs));
        if (auto *label = qobject_cast<TLabel *>(w)) {
            QCOMPARE(label->Color(), QLatin1String(c.color));
            QCOMPARE(label->FontColor(), QLatin1String(c.fontColor));
            QCOMPARE(bool(label->alignment() & Qt::AlignHCenter), c.centred);
            // No automatic sizing: a longer caption keeps the label's size.
            label->setText(label->text() + QString(40, u'あ'));
            QCOMPARE(label->geometry(), expected);
        }
        if (auto *panel = qobject_cast<TPanel *>(w))
            QCOMPARE(panel->Color(), QLatin1String(c.color));
    }

    void stackingOnTheMailPanel()
    {
        // Windowed controls lie above every label; labels paint in layout order.
        auto form = MakeForm(u"tall"_qs);
        QStringList labels, order;
        // Qt keeps child widgets in stacking order, the last one on top, so the order of this list
        // is the order of painting. Children that are not widgets are passed over, as they take no
        // part in it.
        for (QObject *child : form->pnlMail->children())
            if (child->isWidgetType())
                order << child->objectName();
        const QStringList labelOrder{u"lblMailTitle"_qs,  u"lblNewAddress"_qs,   u"lblNewSubject"_qs,
                                     u"lblNewBody"_qs,    u"lblButtonLeft"_qs,   u"lblButtonRight"_qs,
                                     u"lblButtonUp"_qs,   u"lblButtonCenter"_qs, u"lblMailSend"_qs,
                                     u"lblMailAddress"_qs};
        QCOMPARE(order.mid(0, labelOrder.size()), labelOrder);
        // The layout's four windowed controls, then the composer's note that the program adds.
        QCOMPARE(order.size(), labelOrder.size() + 5);
        QCOMPARE(order.last(), u"lblLostChars"_qs);
        // Image2 lies within Image1's area, so it must come later among the form's children or the
        // larger picture would cover it.
        QCOMPARE(form->children().indexOf(form->Image1) < form->children().indexOf(form->Image2), true);
    }

    void startUp_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QByteArray>("urlTxt");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("webmail"); // null: no webmail page
        QTest::newRow("tall php") << u"tall"_qs << QByteArray("http://s/class/index.php\r\nnext\r\n")
                                  << u"http://s/class/index.php"_qs << u"http://s/class/webmail/webmail.php"_qs;
        QTest::newRow("compact asp") << u"compact"_qs << QByteArray("http://s/index.asp")
                                     << u"http://s/index.asp"_qs << u"http://s/webmail/webmail.asp"_qs;
        QTest::newRow("no webmail page") << u"tall"_qs << QByteArray("http://s/lesson.html\n")
                                         << u"http://s/lesson.html"_qs << QString();
        // An empty first line is no error: browser 1 is still sent to an empty address once, and
        // there is no webmail page.
        QTest::newRow("empty line") << u"compact"_qs << QByteArray("\n") << QString() << QString();
    }
    void startUp()
    {
        QFETCH(QString, skin);
        QFETCH(QByteArray, urlTxt);
        QFETCH(QString, home);
        QFETCH(QString, webmail);
        // Declared before the form, so it is destroyed after it and the working folder stays valid
        // for the form's whole life.
        WorkingFolder folder;
        folder.WriteUrlTxt(urlTxt);
        auto form = MakeForm(skin);
        form->FormCreate();

        QVERIFY(m_errors.isEmpty());
        // The form is never shown here, so isVisible would be false for every control. isHidden
        // tells those that start-up hid from those merely waiting for their window.
        QVERIFY(form->pnlURL->isHidden());
        QVERIFY(form->pnlMail->isHidden());
        QVERIFY(form->lblMailSend->isHidden());
        QCOMPARE(form->WebBrowser1->pos(), form->pnlURL->pos());
        QCOMPARE(form->WebBrowser1->size(), form->pnlURL->size());
        QVERIFY(form->txtNewSubject->text().isEmpty());
        QVERIFY(form->txtNewBody->toPlainText().isEmpty());
        QCOMPARE(form->ScreenMode, u"W"_qs);
        QCOMPARE(form->RecvBox.Count, 0);
        QCOMPARE(form->SentBox.Count, 0);
        QCOMPARE(form->Timer1->interval(), 20000);
        // The timer has its 20-second interval in either case, but runs only when there is a
        // webmail page to poll.
        QCOMPARE(form->Timer1->isActive(), !webmail.isNull());
        QVERIFY(!form->Timer2->isActive());
        QVERIFY(!form->Timer3->isActive());
        QCOMPARE(form->HomeURL, home);
        QCOMPARE(Engine(form->WebBrowser1)->Navigations, QStringList{home});
        // The test is for a null string, not an empty one. Without a webmail page the second
        // browser must not navigate at all, not even to an empty address.
        QCOMPARE(Engine(form->WebBrowser2)->Navigations,
                 webmail.isNull() ? QStringList() : QStringList{webmail});
        QCOMPARE(form->PhoneName, u"PC01"_qs);
        QCOMPARE(form->RestLeft, 0);
        QCOMPARE(form->RestTop, 0);
    }

    void startUpFailure_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("homeSet");
        // How many loads browser 1 has recorded when start-up breaks off. A refused address is not
        // recorded, so "home refused" expects 0 although HomeURL is set by then, and "webmail
        // refused" expects 1, the home page.
        QTest::addColumn<int>("browser1Loads");
        QTest::newRow("no url.txt") << u"missing"_qs << u"ファイルが見つかりません.\nurl.txt (フォルダ: %DIR%)"_qs << false << 0;
        QTest::newRow("url.txt unreadable") << u"folder"_qs << u"ファイルへのアクセスが拒否されました.\nurl.txt (フォルダ: %DIR%)"_qs << false << 0;
        QTest::newRow("home refused") << u"home"_qs << u"refused: http://s/index.php."_qs << true << 0;
        QTest::newRow("webmail refused") << u"webmail"_qs << u"refused: http://s/webmail/webmail.php."_qs << true << 1;
    }
    void startUpFailure()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QFETCH(bool, homeSet);
        QFETCH(int, browser1Loads);
        WorkingFolder folder;
        // A folder named url.txt exists but cannot be opened as a file. This gives the access
        // error even to a user whom file permissions would not stop. The relative path works
        // because the working folder has already been changed.
        if (failure == u"folder")
            QDir().mkdir(QStringLiteral("url.txt"));
        else if (failure != u"missing")
            folder.WriteUrlTxt("http://s/index.php\n");
        auto form = MakeForm(u"tall"_qs);
        // The engines exist as soon as the form is constructed, so the refusal can be set up
        // before FormCreate makes its first navigation.
        if (failure == u"home")
            Engine(form->WebBrowser1)->Refuse = [](const QString &) { return true; };
        if (failure == u"webmail")
            Engine(form->WebBrowser2)->Refuse = [](const QString &) { return true; };

        // As the program runs it: the error ends start-up and is shown once.
        Guarded([&] { form->FormCreate(); });
        // A missing url.txt is reported with the folder it was looked for in.
        QCOMPARE(m_errors, QStringList{QString(message).replace(u"%DIR%"_qs, QDir::currentPath())});

        // Steps 1 to 8 stay done...
        QVERIFY(form->pnlURL->isHidden());
        QVERIFY(form->pnlMail->isHidden());
        QCOMPARE(form->WebBrowser1->pos(), form->pnlURL->pos());
        QCOMPARE(form->ScreenMode, u"W"_qs);
        QVERIFY(!form->Timer2->isActive());
        QVERIFY(!form->Timer3->isActive());
        // ...the poll timer is disabled again and the rest is undone.
        QVERIFY(!form->Timer1->isActive());
        QCOMPARE(form->HomeURL, homeSet ? u"http://s/index.php"_qs : QString());
        QCOMPARE(Engine(form->WebBrowser1)->Navigations.size(), browser1Loads);
        QVERIFY(Engine(form->WebBrowser2)->Navigations.isEmpty());
        // The name is still missing even in the row where the home page loaded and just the
        // webmail page was refused.
        QVERIFY(form->PhoneName.isEmpty());
    }

    // The default error handler draws on the phone's own screen, not in a
    // box of the PC's: a start-up failure before the window is shown, and a
    // key whose handler fails. One notice at a time; the keys work under it;
    // once it is closed, the failing key reports again.
    void errorDrawnOnThePhone_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("tall, no url.txt") << u"tall"_qs << u"missing"_qs
                                          << u"ファイルが見つかりません.\nurl.txt (フォルダ: %DIR%)"_qs;
        QTest::newRow("compact, url.txt unreadable")
            << u"compact"_qs << u"folder"_qs << u"ファイルへのアクセスが拒否されました.\nurl.txt (フォルダ: %DIR%)"_qs;
        QTest::newRow("tall, key fails") << u"tall"_qs << u"key"_qs << u"refused: http://s/lesson.php."_qs;
        QTest::newRow("compact, key fails") << u"compact"_qs << u"key"_qs << u"refused: http://s/lesson.php."_qs;
    }
    void errorDrawnOnThePhone()
    {
        QFETCH(QString, skin);
        QFETCH(QString, failure);
        QFETCH(QString, message);
        // A null sink selects the program's own handler, and the call returns the recorder that
        // was in place. While it is out, m_errors stays empty, which is checked further down.
        const TErrorSink recording = SetErrorSink(nullptr); // the program's own handler
        // A guard, because a failing check returns from the middle of the test. It is declared
        // before the form, so the form is gone before the recorder comes back.
        const auto restore = qScopeGuard([&] { SetErrorSink(recording); });
        WorkingFolder folder;
        // Must follow the creation of the folder, since the message names the folder that is
        // current during start-up. QDir is asked for the path because it may spell a folder
        // reached through a symbolic link differently.
        message.replace(u"%DIR%"_qs, QDir::currentPath());
        if (failure == u"folder")
            QDir().mkdir(QStringLiteral("url.txt"));
        else if (failure == u"key")
            folder.WriteUrlTxt("http://s/index.php\n");
        auto form = MakeForm(skin);
        // As the program starts: start-up, then the window.
        Guarded([&] { form->FormCreate(); });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Expects to start on the browser screen. The first press of btnNet opens the URL panel
        // (mode "WM"), the second submits the typed address, which is refused. Home addresses do
        // not contain "lesson" and still load. The last part of the test calls this twice in
        // succession, so a refused address must leave a state from which btnNet opens the panel
        // again.
        const auto keyFails = [&] {
            // The URL panel's address is refused by the browser.
            Engine(form->WebBrowser1)->Refuse = [](const QString &url) { return url.contains(u"lesson"_qs); };
            form->btnNet->click();
            QCOMPARE(form->ScreenMode, u"WM"_qs);
            form->txtURL->setPlainText(u"http://s/lesson.php"_qs);
            form->btnNet->click();
        };
        if (failure == u"key")
            keyFails();
        QVERIFY(m_errors.isEmpty());

        // No other window may be visible, which rules out a message box on the desktop. The next
        // check rules out a modal widget, which would block the keys pressed below.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(w == form.get() || !w->isVisible(), w->metaObject()->className());
        QVERIFY(!QApplication::activeModalWidget());
        TPhoneDialog *notice = TPhoneDialog::Current(form->pnlNotice);
        QVERIFY(notice);
        QVERIFY(TPhoneDialog::OnDisplay(notice));
        QCOMPARE(notice->Title(), u"携帯電話指導用ブラウザ kurivo"_qs);
        QCOMPARE(notice->Message(), message);
        QCOMPARE(notice->Buttons(), QStringList{u"OK"_qs});
        // How a screen reader (and the classroom test) tells the phone's own boxes.
        QCOMPARE(notice->accessibleDescription(), u"携帯の画面のお知らせ"_qs);
        // Over the phone's screen, in the phone's window.
        QCOMPARE(notice->window(), form.get());
        // The cover takes exactly the place of the phone's screen, so the keys outside it stay
        // within reach of the mouse.
        QCOMPARE(form->pnlNotice->geometry(), form->pnlURL->geometry());
        QVERIFY(form->rect().contains(form->pnlNotice->geometry()));
        // With KURIVO_SHOTS naming an existing folder, a picture of each row is saved there, such
        // as error-tall-key.png. Unset or empty, it changes nothing, and the outcome of saving is
        // not checked.
        if (const QString shots = qEnvironmentVariable("KURIVO_SHOTS"); !shots.isEmpty())
            form->grab().save(QDir(shots).filePath(u"error-%1-%2.png"_qs.arg(skin, failure)));

        // The keys go on under it, and a failure meanwhile adds no second notice.
        form->btnMail->click();
        QCOMPARE(form->ScreenMode, u"M"_qs);
        form->btnNet->click();
        QCOMPARE(form->ScreenMode, u"W"_qs);
        if (failure == u"key")
            keyFails();
        // A widget given to deleteLater remains a child until its deletion event is handled.
        // Delivering those events now makes the count below cover just the dialogs that are really
        // there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(form->pnlNotice->findChildren<TPhoneDialog *>().size(), 1);

        // Closed with its button; the cover goes with it.
        QTest::mouseClick(notice->Button(u"OK"_qs), Qt::LeftButton);
        QTRY_VERIFY(form->pnlNotice->isHidden());
        QVERIFY(!TPhoneDialog::Current(form->pnlNotice));
        // The other rows fail during start-up, so there is no key to press a second time.
        if (failure != u"key")
            return;
        // Pressed again, the key says it again.
        keyFails();
        QVERIFY(TPhoneDialog::Current(form->pnlNotice));
        QCOMPARE(TPhoneDialog::Current(form->pnlNotice)->Message(), message);
    }

    // Without any phone window there is nowhere on a phone to draw: the
    // handler falls back to the desktop's box, the only thing a pupil could see.
    void errorWithoutAPhoneWindow()
    {
        const TErrorSink recording = SetErrorSink(nullptr);
        const auto restore = qScopeGuard([&] { SetErrorSink(recording); });
        QString shown;
        // Queued before the error is raised, because the handler does not return until the box is
        // closed. The callback runs in the box's own event loop, notes the text and accepts the
        // box, which lets Guarded return.
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    shown = box->text();
                    box->accept();
                }
        });
        Guarded([] { throw EKurivoError(u"起動できません"_qs); });
        // The handler adds the full stop: the exception's text has none.
        QCOMPARE(shown, u"起動できません."_qs);
        // A phone made and gone leaves no screen behind it.
        {
            auto form = MakeForm(u"tall"_qs);
        }
        // Cleared so that a box that fails to appear leaves an empty text instead of the earlier
        // one. The timer above fired once, so a new one is needed too.
        shown.clear();
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    shown = box->text();
                    box->accept();
                }
        });
        // An int is no std::exception and has no text to show, so the handler falls back to a
        // fixed message.
        Guarded([] { throw 42; });
        QCOMPARE(shown, u"不明なエラーが発生しました."_qs);
    }

    void hitTest_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QPoint>("client");
        QTest::addColumn<bool>("leftDown");
        QTest::addColumn<int>("result");
        QTest::newRow("tall press on skin") << u"tall"_qs << QPoint(200, 800) << true << int(HTCAPTION);
        QTest::newRow("tall move over skin") << u"tall"_qs << QPoint(200, 800) << false << int(HTCLIENT);
        // The tall form is 999 pixels high, so 998 is its last row and still drags. The next row
        // of data uses 999, the first position below it, and does not.
        QTest::newRow("tall press at last row") << u"tall"_qs << QPoint(10, 998) << true << int(HTCAPTION);
        QTest::newRow("tall press below the form") << u"tall"_qs << QPoint(10, 999) << true << int(HTCLIENT);
        QTest::newRow("compact press, x not tested") << u"compact"_qs << QPoint(5000, 10) << true << int(HTCAPTION);
        QTest::newRow("compact press below") << u"compact"_qs << QPoint(10, 769) << true << int(HTCLIENT);
    }
    void hitTest()
    {
        QFETCH(QString, skin);
        QFETCH(QPoint, client);
        QFETCH(bool, leftDown);
        QFETCH(int, result);
        auto form = MakeForm(skin);
        // Moved off the origin so that client and global coordinates differ. A hit test that
        // forgot to convert the cursor position would then be 40 pixels out, which the rows at the
        // lower edge notice.
        form->move(30, 40);
        m_cursor = form->mapToGlobal(client);
        m_leftDown = leftDown;
        QCOMPARE(int(form->WMNCHitTest()), result);
        // Holds for the rows that answer HTCLIENT as well: calling the hit test records the form's
        // position whatever the result.
        QCOMPARE(form->RestLeft, form->x());
        QCOMPARE(form->RestTop, form->y());
        m_leftDown = false;
    }

    void pressesDragOrClick_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("drags");
        QTest::newRow("skin") << u"Form1"_qs << true;
        QTest::newRow("status bar") << u"Image2"_qs << true;
        QTest::newRow("button") << u"btnUp"_qs << false;
        QTest::newRow("panel") << u"pnlMail"_qs << false;
        QTest::newRow("label on the panel") << u"lblMailTitle"_qs << false;
        QTest::newRow("soft key") << u"lblButtonLeft"_qs << false;
        QTest::newRow("list") << u"ListBox1"_qs << false;
        QTest::newRow("memo") << u"txtNewBody"_qs << false;
        QTest::newRow("browser") << u"WebBrowser1"_qs << false;
    }
    // A phone placed anywhere without a drag (by the window manager, or
    // from code) shakes about that place and comes back to it.
    void restWherePlaced()
    {
        auto form = MakeForm(u"tall"_qs);
        // FormCreate is not run, so the layout's timers are still ticking every second and could
        // move the form or change its screen during the test.
        for (QTimer *t : {form->Timer1, form->Timer2, form->Timer3})
            t->stop();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->move(100, 120);
        // A window manager may carry out a move after the call has returned, so the position is
        // polled.
        QTRY_COMPARE(form->pos(), QPoint(100, 120));
        form->ShakeTicks = 0;
        // The timer has to be active, since the test checks afterwards that the shake has stopped
        // it. A minute is far longer than the loop takes, so the ticks counted are those made by
        // hand.
        form->Timer2->start(60000); // ticked by hand
        for (int tick = 0; tick < 32; ++tick) {
            form->Timer2Timer();
            // Delivers the move events of one tick before the next. If a shake were mistaken for a
            // new resting place, the error would build up and show as drift.
            QCoreApplication::processEvents();
            // The distance is the sum of both offsets: 15 right and 15 down makes 30 and passes,
            // 20 right and 11 down makes 31 and fails.
            QVERIFY2((form->pos() - QPoint(100, 120)).manhattanLength() <= 30,
                     qPrintable(QStringLiteral("tick %1 at %2, %3").arg(tick).arg(form->x()).arg(form->y())));
        }
        QVERIFY(!form->Timer2->isActive());
        QTRY_COMPARE(form->pos(), QPoint(100, 120));
        QCOMPARE(QPoint(form->RestLeft, form->RestTop), QPoint(100, 120));
    }

    void pressesDragOrClick()
    {
        QFETCH(QString, target);
        QFETCH(bool, drags);
        auto form = MakeForm(u"tall"_qs);
        // The layout keeps the mail panel and the browser beyond the form's right edge, where they
        // cannot be pressed. Both are brought to the screen area, and the one under test is raised
        // to the top.
        form->pnlMail->move(form->pnlURL->pos());
        form->WebBrowser1->move(form->pnlURL->pos());
        form->pnlMail->raise();
        if (target == u"WebBrowser1")
            form->WebBrowser1->raise();
        for (QTimer *t : {form->Timer1, form->Timer2, form->Timer3})
            t->stop(); // no start-up here: keep the layout's timers from ticking
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->move(30, 40);
        QTRY_COMPARE(form->pos(), QPoint(30, 40));
        // The move itself is the new rest position; cleared here, it shows
        // whether the press reaches the hit test.
        form->RestLeft = form->RestTop = 0;

        // findChild looks at descendants and never returns the form itself, hence the separate
        // case.
        QWidget *w = target == u"Form1" ? form.get() : form->findChild<QWidget *>(target);
        QVERIFY(w);
        // The point 200, 800 is drawn skin, as shape_data also expects, and lies below the lowest
        // button, whose bottom edge is at 726. The press therefore lands on the form and not on a
        // child.
        const QPoint at = target == u"Form1" ? QPoint(200, 800) : w->rect().center();
        // The hit test asks the replaced GetCursorPos, which knows nothing of QTest's events, so
        // cursor and button are set by hand to agree with the press that follows.
        m_cursor = w->mapToGlobal(at);
        m_leftDown = true;
        QTest::mousePress(w, Qt::LeftButton, {}, at);
        // A drag records the rest position at once; a click never reaches
        // the form's hit test.
        QCOMPARE(form->RestLeft, drags ? 30 : 0);
        QCOMPARE(form->RestTop, drags ? 40 : 0);
        // m_cursor stays at the point of the press, so the drag has to take its distance from the
        // mouse event: 30, 40 plus 10, 5 gives 40, 45.
        QTest::mouseMove(w, at + QPoint(10, 5));
        QTRY_COMPARE(form->pos(), drags ? QPoint(40, 45) : QPoint(30, 40));
        QTest::mouseRelease(w, Qt::LeftButton, {}, at + QPoint(10, 5));
        m_leftDown = false;
    }

    void shape_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("tall corner") << u"tall"_qs << QPoint(0, 0) << false;
        QTest::newRow("tall left of body") << u"tall"_qs << QPoint(3, 500) << false;
        QTest::newRow("tall bottom left") << u"tall"_qs << QPoint(0, 998) << false;
        QTest::newRow("tall keypad") << u"tall"_qs << QPoint(200, 800) << true;
        QTest::newRow("tall screen") << u"tall"_qs << QPoint(195, 286) << true;
        QTest::newRow("compact corner") << u"compact"_qs << QPoint(408, 0) << false;
        QTest::newRow("compact bottom rows") << u"compact"_qs << QPoint(200, 765) << false;
        QTest::newRow("compact body") << u"compact"_qs << QPoint(200, 700) << true;
        QTest::newRow("compact status bar") << u"compact"_qs << QPoint(100, 100) << true;
    }
    // In the tall skin the picture is larger than the client area, 401 by 1001 against 399 by 999,
    // so a region taken from the whole picture would fail the last check.
    void shape()
    {
        QFETCH(QString, skin);
        QFETCH(QPoint, point);
        QFETCH(bool, drawn);
        auto form = MakeForm(skin);
        QCOMPARE(form->ShapeRegion().contains(point), drawn);
        // Only what lies inside the client area can be drawn.
        QVERIFY(form->rect().contains(form->ShapeRegion().boundingRect()));
    }

    void endKeyClosesTheWindow()
    {
        auto form = MakeForm(u"compact"_qs);
        for (QTimer *t : {form->Timer1, form->Timer2, form->Timer3})
            t->stop();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTest::mouseClick(form->btnEnd, Qt::LeftButton);
        // Checked without waiting: the window must be closed by the time the click has been
        // handled.
        QVERIFY(!form->isVisible());
        QVERIFY(m_errors.isEmpty());
    }

    void downKeyDoesNothing()
    {
        WorkingFolder folder;
        folder.WriteUrlTxt("http://s/index.php\n");
        auto form = MakeForm(u"tall"_qs);
        form->FormCreate();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTest::mouseClick(form->btnDown, Qt::LeftButton);
        QVERIFY(form->isVisible());
        QCOMPARE(form->ScreenMode, u"W"_qs);
        QCOMPARE(form->WebBrowser1->pos(), form->pnlURL->pos());
        QVERIFY(form->pnlMail->isHidden() && form->pnlURL->isHidden());
        // The single entry is the home page loaded at start-up, so the key has caused no
        // navigation.
        QCOMPARE(Engine(form->WebBrowser1)->Navigations.size(), 1);
        QVERIFY(m_errors.isEmpty());
    }

    void listPicks()
    {
        // A pick is the user's change of selection; selecting from code is none.
        TListBox list;
        list.addItems({u"メール受信 Box"_qs, u"メール送信 Box"_qs, u"新規メール作成"_qs});
        list.resize(265, 92);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy picks(&list, &TListBox::Click);
        list.SetItemIndex(2);
        QCOMPARE(list.ItemIndex(), 2);
        list.SetItemIndex(-1);
        QCOMPARE(list.ItemIndex(), -1);
        QCOMPARE(picks.size(), 0);

        list.setFocus();
        // From "nothing selected" (-1) the key goes to entry 0; the second press goes on to 1.
        // Both count as picks because they come from the keyboard.
        QTest::keyClick(&list, Qt::Key_Down); // nothing selected: the first entry
        QCOMPARE(list.ItemIndex(), 0);
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.ItemIndex(), 1);
        QCOMPARE(picks.size(), 2);
        // An item view takes its mouse events on the viewport, and visualItemRect is in the
        // viewport's coordinates. The list has been shown and sized beforehand, so the third entry
        // has a real place to click.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(2)).center());
        QCOMPARE(list.ItemIndex(), 2);
        QCOMPARE(picks.size(), 3);
    }

    void errorsReachTheDefaultHandler()
    {
        // A handler's failure is shown once and goes no further.
        Guarded([] { throw EKurivoError(QStringLiteral("Webmail page not loaded")); });
        Guarded([] { throw std::runtime_error("plain failure"); });
        // Both the program's own exception and a standard one arrive as their text with a full
        // stop added, one entry for each throw. That this line is reached shows that neither
        // escaped from Guarded.
        QCOMPARE(m_errors, (QStringList{u"Webmail page not loaded."_qs, u"plain failure."_qs}));
    }
};

// This macro creates the QApplication before the test object. Widgets cannot be constructed
// without one, so the application-less variant would not do here.
QTEST_MAIN(TstForm)
#include "tst_form.moc"
