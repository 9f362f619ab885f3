#pragma once
// The phone's form: its controls, the state of the unit that lives as long
// as the program, and the handlers the window system calls.
#include "browserengine.h"
#include "mailstore.h"
#include "skincontrols.h"
#include "webmaillink.h"

#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QUrl;
class TImage;
struct TDialogSpec;
class TPhoneDialog;
class TLabel;
class TListBox;
class TPanel;
class TWebBrowser;

namespace keitai {

class THold;
class TKeypad;

// Hit-test codes: a press on the caption drags the window.
enum THitTest { HTCLIENT = 1, HTCAPTION = 2 };

// Lays out the form from one skin and hands back its controls.
using TSkinSetup = TSkinControls (*)(QWidget *form);

// The controls (TSkinControls) come from the skin's generated form class.
class TForm1 : public QWidget, public TSkinControls
{
    Q_OBJECT
    Q_PROPERTY(QString Color READ Color WRITE SetColor)

public:
    // mailMenuTitle: the mail menu's title prefix, the one text in which the
    // two programs differ.
    TForm1(TSkinSetup setupSkin, const QString &mailMenuTitle, QWidget *parent = nullptr);
    ~TForm1() override;

    // Poll, shake and sending-banner timers.
    QTimer *Timer1, *Timer2, *Timer3;

    // State of the unit, alive for the whole run; nothing of it is saved.
    QString HomeURL;
    QString PhoneName;
    QString ScreenMode;
    QString MailLink;
    TMailBox RecvBox, SentBox;
    int RestLeft = 0, RestTop = 0;
    const QString MailMenuTitle;

    // The teacher's hold of the phone, as the class server's last answer gave it.
    THold *Hold = nullptr;

    // Ticks of the running new-mail alert and of the sending banner.
    int ShakeTicks = 0;
    int SendTicks = 0;

    // The webmail page derived at start-up; the link loads it again whenever
    // WebBrowser2 holds no usable answer.
    QString WebMailURL;
    // The link to the class server's webmail page: its requests, the mails
    // waiting to go, and whether the server answers.
    TWebMailLink *WebMailLink = nullptr;
    // Shown in the status bar as a phone shows its signal.
    QLabel *lblSignal = nullptr;
    // Composer: names the characters code page 932 cannot hold, which the
    // mail carries as "?"; they are also marked in the body.
    QLabel *lblLostChars = nullptr;
    void ShowLostChars();
    // "未送信" in the status bar while a mail the pupil sent waits to go.
    QLabel *lblUnsent = nullptr;
    // Covers the phone screen while a notice or question of the phone is up
    // (TPhoneDialog), on whichever screen is shown; hidden otherwise.
    QWidget *pnlNotice = nullptr;
    // Opens a dialog on the phone screen; its answer comes later.
    TPhoneDialog *AskOnPhone(const TDialogSpec &spec, std::function<void(bool accepted)> answer = {});
    // What the default error handler shows, drawn on the phone screen: one
    // at a time, as a box of the PC's would be.
    void ShowErrorOnPhone(const QString &caption, const QString &message);
    // An envelope in the status bar from the arrival of mail until the inbox is opened.
    QLabel *lblNewMail = nullptr;
    // The time of day, H:MM.
    QLabel *lblClock = nullptr;

    // The number pad and the call key (keypad.cpp).
    TKeypad *Keypad = nullptr;

    // Start-up: throws at the failing step, the earlier steps staying done.
    void FormCreate();

    // Mail screens: each arranges pnlMail for one screen; none changes ScreenMode.
    void ShowMailMenu();
    void ShowInbox();
    void ShowOutbox();
    void ShowComposer();
    // The box's subjects into ListBox1, newest first, nothing selected; a
    // sent mail the server has not answered yet is marked "【未送信】".
    void FillList(const TMailBox &box);
    bool WaitsToGo(quint64 sentSerial) const;
    // The mail at ListBox1's selection into the viewer lines, then FindMailLink.
    void ShowMail(const TMailBox &box);
    // The first link in txtNewBody into MailLink; arranges the middle soft keys.
    void FindMailLink();
    // Removes the selected mail of the open box (inbox or outbox).
    void DeleteMail();

    // The webmail page that WebBrowser2 holds. Each throws EKurivoError when
    // the page cannot take the operation.
    void SetWebMailField(int index, const QString &text);
    void ClickMailSend();
    QString ReadWebMailText();
    // Every completed load of WebBrowser2: the answer parse.
    void WebBrowser2NavigateComplete2();

    // Mail exchange: the poll and the send, and their timers. Neither throws:
    // when the class server cannot take a request the phone says so once and
    // carries on from the mail in memory.
    void PollWebMail();
    void SendWebMail();
    // The timed poll: skipped while a request is on its way, silent on failure.
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();

    // The screen-mode machine every key goes through.
    void NetKey();
    void MailKey();
    void OpenMailLink();
    void ListBox1Click();
    void btnMailClick() { MailKey(); }
    void lblButtonLeftClick() { MailKey(); }
    void btnNetClick() { NetKey(); }
    void lblButtonRightClick() { NetKey(); }
    void btnURLClick() { NetKey(); }
    void btnCenterClick() { OpenMailLink(); }
    void lblButtonCenterClick() { OpenMailLink(); }
    void btnUpClick() { DeleteMail(); }
    void lblButtonUpClick() { DeleteMail(); }

    // The phone screen and the PC keyboard (phonekeys.cpp): the focus follows
    // the screen on display, and never rests in a page out of sight.
    void ConnectKeys();
    bool WebScreenShown() const;
    void FocusShownScreen();
    void KeepFocusOnScreen(QWidget *focus);
    // The URL panel's text is a web address; else the panel says so.
    bool WebAddressTyped();
    // The address of the page on display, on the URL panel.
    void ShowPageAddress();
    QLabel *lblPageCaption = nullptr, *lblPageHost = nullptr, *lblPageAddress = nullptr;
    // A page's mailto: link: the composer with its address and subject.
    void OpenMailto(const QUrl &mailto);

    // The web screen: back (to the home page when there is no earlier page),
    // forward, and the spam trap on every completed load.
    void btnLeftClick();
    void btnRightClick();
    void WebBrowser1NavigateComplete2();
    // Drag or click for a press at the cursor; records the rest position.
    THitTest WMNCHitTest();
    void btnEndClick();

    // The part of the form that is drawn and takes the mouse: what the
    // pictures paint and every visible control; the rest is see-through.
    QRegion ShapeRegion() const;

    QString Color() const { return m_color; }
    void SetColor(const QString &name);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Connect();
    void ScheduleShape();
    void RecordRest();
    void UpdateShape();
    // The three arrangements of the phone screen.
    void WebArrangement();
    void URLArrangement();
    void MailArrangement();
    void ParkWebBrowser1();
    // The box into ListBox1 with its newest mail selected and shown.
    void ListNewestFirst(const TMailBox &box);
    // The mail under ListBox1's selection, as the list shows it, and its serial
    // (0 without a selection or for an entry that is not a mail).
    const TMailRec &SelectedMail(const TMailBox &box) const;
    quint64 SelectedSerial() const;

    // The webmail link (mailexchange.cpp).
    void ConnectWebMailLink();
    void ReadWebMailAnswer(const QString &pageText);
    void SendSubmitted();
    void SendAnswered(const TOutgoingMail &mail);
    void SendPutBack(const TOutgoingMail &mail);
    void ShowUnsent();
    void TellPupilOnce();
    void SetAddressList(const QStringList &addresses);
    void CreateStatusMarks();
    void ApplyPendingAddresses();
    bool AddressFieldBusy() const;

    QHash<QString, quint64> m_unanswered; // send id -> SentBox serial, until the server answers it
    QSet<QString> m_putBack;           // sends that went without an answer and wait to go again
    bool m_sendAnswered = false;       // the answer to the last send has loaded
    bool m_sendHeld = false;           // the banner waits for that answer
    std::optional<QStringList> m_pendingAddresses;
    bool m_composing = false;          // an input method is composing in the recipient
    QPoint m_shakeOffset;              // where the shake has put the window from rest
    QPointer<TPhoneDialog> m_errorNotice; // the default error handler's notice, while up

    QString m_color;
    bool m_shapePending = false;
    bool m_manualDrag = false;
    QPoint m_dragOffset;
};

} // namespace keitai
