#pragma once
// The phone's form: its controls, the state of the unit that lives as long
// as the program, and the handlers the window system calls.
#include "mailstore.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TImage;
class TLabel;
class TListBox;
class TPanel;
class TWebBrowser;

namespace keitai {

// Hit-test codes: a press on the caption drags the window.
enum THitTest { HTCLIENT = 1, HTCAPTION = 2 };

// Lays out the form from one skin.
using TSkinSetup = void (*)(QWidget *form);

class TForm1 : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Color READ Color WRITE SetColor)

public:
    // mailMenuTitle: the mail menu's title prefix, the one text in which the
    // two programs differ.
    TForm1(TSkinSetup setupSkin, const QString &mailMenuTitle, QWidget *parent = nullptr);

    // Controls on the form.
    TImage *Image1, *Image2;
    QPushButton *btnUp, *btnCenter, *btnDown, *btnLeft, *btnRight, *btnMail, *btnNet, *btnEnd;
    TWebBrowser *WebBrowser1, *WebBrowser2;
    TPanel *pnlMail, *pnlURL;
    // On pnlMail.
    TLabel *lblMailTitle, *lblNewAddress, *lblNewSubject, *lblMailAddress, *lblMailSend,
        *lblNewBody, *lblButtonLeft, *lblButtonUp, *lblButtonCenter, *lblButtonRight;
    TListBox *ListBox1;
    QComboBox *ComboBoxMail;
    QLineEdit *txtNewSubject;
    QPlainTextEdit *txtNewBody;
    // On pnlURL.
    TLabel *lblURL, *lblURL2;
    QPlainTextEdit *txtURL;
    QPushButton *btnURL;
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

    // Ticks of the running new-mail alert and of the sending banner.
    int ShakeTicks = 0;
    int SendTicks = 0;

    // Start-up: throws at the failing step, the earlier steps staying done.
    void FormCreate();

    // Mail screens: each arranges pnlMail for one screen; none changes ScreenMode.
    void ShowMailMenu();
    void ShowInbox();
    void ShowOutbox();
    void ShowComposer();
    // The box's subjects into ListBox1, newest first, nothing selected.
    void FillList(const TMailBox &box);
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

    // Mail exchange: the poll and the send, and their timers.
    void PollWebMail();
    void SendWebMail();
    void Timer1Timer() { PollWebMail(); }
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
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <class T>
    T *Bind(const char *name);
    void BindControls();
    void Connect();
    void ScheduleShape();
    void UpdateShape();
    // The three arrangements of the phone screen.
    void WebArrangement();
    void URLArrangement();
    void MailArrangement();
    void ParkWebBrowser1();
    // The box into ListBox1 with its newest mail selected and shown.
    void ListNewestFirst(const TMailBox &box);
    // The mail under ListBox1's selection, as the list shows it.
    const TMailRec &SelectedMail(const TMailBox &box) const;

    QString m_color;
    bool m_shapePending = false;
    bool m_manualDrag = false;
    QPoint m_dragOffset;
};

} // namespace keitai
