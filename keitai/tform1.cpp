#include "tform1.h"
#include "texts.h"

#include "hold.h"

#include "accessiblenames.h"
#include "browserengine.h"
#include "errors.h"
#include "formscale.h"
#include "keypad.h"
#include "phonedialog.h"
#include "pixelfonts.h"
#include "timage.h"
#include "tlabel.h"
#include "tlistbox.h"
#include "tpanel.h"
#include "twebbrowser.h"
#include "urlfile.h"
#include "vclcolors.h"
#include "winapi.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>


namespace keitai {

TForm1::TForm1(TSkinSetup setupSkin, const QString &mailMenuTitle, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), MailMenuTitle(mailMenuTitle)
{
    static_cast<TSkinControls &>(*this) = setupSkin(this);
    ApplyPixelFonts(this);
    setFixedSize(size());

    // The layout gives the timers no settings: enabled, 1000 ms, until start-up.
    Timer1 = new QTimer(this);
    Timer2 = new QTimer(this);
    Timer3 = new QTimer(this);
    for (QTimer *t : {Timer1, Timer2, Timer3}) {
        t->setInterval(1000);
        t->start();
    }

    // Every answer of the webmail page is read when its load completes.
    WebMailLink = new TWebMailLink(WebBrowser2, this);
    ConnectWebMailLink();
    CreateStatusMarks();
    // From now on the default error handler draws on this phone's screen.
    SetPhoneScreen(this, [this](const QString &caption, const QString &text) { ShowErrorOnPhone(caption, text); });
    // The composer names what the code page cannot carry as the pupil types.
    connect(txtNewBody, &QPlainTextEdit::textChanged, this, &TForm1::ShowLostChars);
    connect(txtNewSubject, &QLineEdit::textChanged, this, &TForm1::ShowLostChars);
    connect(ComboBoxMail, &QComboBox::editTextChanged, this, &TForm1::ShowLostChars);
    Connect();
    ConnectKeys();
    Keypad = new TKeypad(this);
    setMouseTracking(true);
    for (QObject *child : children())
        if (child->isWidgetType())
            child->installEventFilter(this);
    // A new address list waits while the pupil is in the middle of the
    // recipient: an open drop-down or an input method composing.
    ComboBoxMail->lineEdit()->installEventFilter(this);
    ComboBoxMail->view()->window()->installEventFilter(this);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().topLeft());
    SetAccessibleNames(*this);
    // The teacher's hold covers the phone's screen: where the web page stands.
    Hold = new THold(this, [this] { return QRect(pnlURL->pos(), WebBrowser1->size()); });
}

TForm1::~TForm1()
{
    // Before the controls go: an error from here on finds no screen of ours.
    SetPhoneScreen(this, nullptr);
}

void TForm1::Connect()
{
    // Every handler runs guarded: a failure ends it and is shown once.
    const auto on = [this](auto *sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    on(btnMail, &QPushButton::clicked, &TForm1::btnMailClick);
    on(btnNet, &QPushButton::clicked, &TForm1::btnNetClick);
    on(btnURL, &QPushButton::clicked, &TForm1::btnURLClick);
    on(btnCenter, &QPushButton::clicked, &TForm1::btnCenterClick);
    on(btnUp, &QPushButton::clicked, &TForm1::btnUpClick);
    on(btnLeft, &QPushButton::clicked, &TForm1::btnLeftClick);
    on(btnRight, &QPushButton::clicked, &TForm1::btnRightClick);
    on(btnEnd, &QPushButton::clicked, &TForm1::btnEndClick);
    on(lblButtonLeft, &TLabel::Click, &TForm1::lblButtonLeftClick);
    on(lblButtonRight, &TLabel::Click, &TForm1::lblButtonRightClick);
    on(lblButtonUp, &TLabel::Click, &TForm1::lblButtonUpClick);
    on(lblButtonCenter, &TLabel::Click, &TForm1::lblButtonCenterClick);
    on(ListBox1, &TListBox::Click, &TForm1::ListBox1Click);
    on(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    on(Timer2, &QTimer::timeout, &TForm1::Timer2Timer);
    on(Timer3, &QTimer::timeout, &TForm1::Timer3Timer);
    on(WebBrowser1, &TWebBrowser::NavigateComplete2, &TForm1::WebBrowser1NavigateComplete2);
    on(WebBrowser2, &TWebBrowser::NavigateComplete2, &TForm1::WebBrowser2NavigateComplete2);
}

void TForm1::SetColor(const QString &name)
{
    m_color = name;
    update();
}

void TForm1::paintEvent(QPaintEvent *)
{
    // The form's own colour, painted rather than set in the palette, which
    // every control would inherit and draw its frame in.
    QColor c = ColorFromName(m_color);
    // On a scaled screen the window's outline, rounded to device pixels,
    // takes in a few pixels along the curves that no picture paints; they
    // show the dark edge the skins outline the phone with, not the key colour.
    if (c.isValid() && (devicePixelRatioF() != 1 || FormScale(this) != 1))
        c = QColor(38, 40, 46);
    if (c.isValid())
        QPainter(this).fillRect(rect(), c);
}

void TForm1::FormCreate()
{
    pnlURL->hide();
    pnlMail->hide();
    lblMailSend->hide();
    WebBrowser1->move(pnlURL->pos());
    // The webmail page is never on display: with its view hidden the engine
    // neither paints nor composites it, and its first load waits for the
    // home page's.
    if (QWidget *view = WebBrowser2->Engine()->View())
        view->hide();
    txtNewSubject->clear();
    txtNewBody->clear();
    ScreenMode = QStringLiteral("W");
    RecvBox.Count = 0;
    SentBox.Count = 0;
    Timer1->setInterval(20000);
    Timer1->start();
    Timer2->stop();
    Timer3->stop();

    // Without a home page or a webmail page there is nothing to poll.
    try {
        const QString line = ReadFirstLine(QStringLiteral("url.txt"));
        HomeURL = line;
        WebBrowser1->Navigate(HomeURL);
        if (const std::optional<QString> webMailURL = DeriveWebMailURL(HomeURL)) {
            WebMailLink->Start(*webMailURL);
            WebMailURL = *webMailURL;
        } else {
            Timer1->stop();
        }
    } catch (...) {
        Timer1->stop();
        throw;
    }

    PhoneName = WinApi().GetComputerName();
}

THitTest TForm1::WMNCHitTest()
{
    const QPoint client = mapFromGlobal(WinApi().GetCursorPos());
    const THitTest result =
        WinApi().LeftButtonDown() && client.y() < height() ? HTCAPTION : HTCLIENT;
    RecordRest();
    return result;
}

void TForm1::RecordRest()
{
    // During a shake the window stands off its rest position by the shake's
    // offset; the rest position is where the pupil put it.
    RestTop = y() - m_shakeOffset.y();
    RestLeft = x() - m_shakeOffset.x();
}

void TForm1::btnEndClick()
{
    // Mail that has not gone out is lost with the program: the pupil decides.
    if (m_unanswered.isEmpty()) {
        close();
        return;
    }
    AskOnPhone({text::exitTitle(), text::exitWaiting().arg(m_unanswered.size()), {}, text::exitKey(),
                text::dialogBack()},
               [this](bool accepted) {
                   if (accepted)
                       close();
               });
}

void TForm1::mousePressEvent(QMouseEvent *event)
{
    if (WMNCHitTest() != HTCAPTION || event->button() != Qt::LeftButton)
        return;
    // Let the window manager move the window as by its caption bar; where it
    // cannot, follow the mouse ourselves.
    QWindow *window = windowHandle();
    m_manualDrag = !(window && window->startSystemMove());
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void TForm1::mouseMoveEvent(QMouseEvent *event)
{
    WMNCHitTest();
    if (m_manualDrag && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Wherever the window comes to rest (placed by the window manager,
    // moved from code, dragged) is the rest position; the shake's own moves
    // are not.
    if (!Timer2->isActive())
        RecordRest();
}

void TForm1::mouseReleaseEvent(QMouseEvent *)
{
    m_manualDrag = false;
    WMNCHitTest();
}

QRegion TForm1::ShapeRegion() const
{
    QRegion region;
    for (QObject *child : children()) {
        if (!child->isWidgetType())
            continue;
        auto *w = static_cast<QWidget *>(child);
        if (w->isHidden() || w->isWindow())
            continue;
        if (auto *image = qobject_cast<TImage *>(w))
            region += image->PaintedRegion().translated(image->pos());
        else
            region += w->geometry();
    }
    return region & rect();
}

void TForm1::ScheduleShape()
{
    if (m_shapePending)
        return;
    m_shapePending = true;
    QTimer::singleShot(0, this, [this] { UpdateShape(); });
}

void TForm1::UpdateShape()
{
    m_shapePending = false;
    // Qt's offscreen platform (tests, headless runs) has no window shapes.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    setMask(ShapeRegion());
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    UpdateShape();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ComboBoxMail->lineEdit() || watched == ComboBoxMail->view()->window()) {
        bool done = false;
        if (event->type() == QEvent::InputMethod) {
            const bool was = m_composing;
            m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
            done = was && !m_composing;
        } else if (event->type() == QEvent::Hide || event->type() == QEvent::FocusOut) {
            done = true;
        }
        // After the event has been handled, so that the field is left as it is.
        if (done && m_pendingAddresses)
            QTimer::singleShot(0, this, [this] {
                if (!AddressFieldBusy())
                    ApplyPendingAddresses();
            });
    }
    if (watched->parent() == this) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            ScheduleShape();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace keitai
