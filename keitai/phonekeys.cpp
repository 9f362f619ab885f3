// The phone screen and the PC's keyboard: the keyboard focus follows what the
// screen shows, the keys a pupil expects work the phone, a page's mailto:
// link opens the phone's composer, and the URL panel shows the address of
// the page on display.
#include "tform1.h"
#include "texts.h"

#include "ansistring.h"
#include "errors.h"
#include "phonedialog.h"
#include "phonepage.h"
#include "tlistbox.h"
#include "tpanel.h"
#include "twebbrowser.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrlQuery>

namespace keitai {
namespace {

bool IsEnter(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier);
}

// Break chances inside an address, which has no blanks to wrap at.
QString Breakable(QString address)
{
    for (const QChar c : {u'/', u'.', u'?', u'&', u'=', u'-'})
        address.replace(c, QString(c) + QChar(0x200B));
    return address;
}

class TPhoneKeys : public QObject
{
public:
    explicit TPhoneKeys(TForm1 *form) : QObject(form), m_form(form) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        TForm1 &f = *m_form;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Enter on the URL panel loads the page, as the i-net key does.
            if (watched == f.txtURL && IsEnter(key)) {
                Guarded([&] { f.btnURLClick(); });
                return true;
            }
            // Enter in a list picks the entry under the cursor.
            if (watched == f.ListBox1 && IsEnter(key)) {
                if (f.ListBox1->count() > 0) {
                    if (f.ListBox1->ItemIndex() < 0)
                        f.ListBox1->SetItemIndex(std::max(0, f.ListBox1->currentRow()));
                    Guarded([&] { f.ListBox1Click(); });
                }
                return true;
            }
            // Escape is "もどる" on every mail screen.
            if (key->key() == Qt::Key_Escape && f.pnlMail->isVisibleTo(&f)) {
                Guarded([&] { f.lblButtonRightClick(); });
                return true;
            }
            break;
        }
        case QEvent::Move:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            if (watched == f.WebBrowser1 || watched == f.pnlURL || watched == f.pnlMail || watched == f.ListBox1)
                ScreenChanged();
            // Each time the URL panel opens: the page on display now.
            if (watched == f.pnlURL && event->type() == QEvent::ShowToParent)
                f.ShowPageAddress();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

    // The focus leaves a screen that is gone at once, and settles on the
    // screen now shown once the key's routine has ended.
    void ScreenChanged()
    {
        m_form->KeepFocusOnScreen(QApplication::focusWidget());
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            m_form->FocusShownScreen();
        });
    }

private:
    TForm1 *m_form;
    bool m_pending = false;
};

} // namespace

void TForm1::ConnectKeys()
{
    // The webmail page is never looked at: its dialogs are not asked.
    WebBrowser2->SetUnattended(true);

    // The page on display, under the home address of the URL panel: its
    // host stands apart, so that a look-alike host can be told.
    lblPageCaption = new QLabel(text::pageCaption(), pnlURL);
    lblPageCaption->setObjectName(QStringLiteral("lblPageCaption"));
    lblPageCaption->setGeometry(13, 268, 252, 24);
    lblPageCaption->setAlignment(Qt::AlignCenter);
    lblPageCaption->setStyleSheet(QStringLiteral("background: #a6caf0; font-size: 16px;"));
    lblPageHost = new QLabel(pnlURL);
    lblPageHost->setObjectName(QStringLiteral("lblPageHost"));
    lblPageHost->setGeometry(13, 294, 252, 28);
    lblPageHost->setTextFormat(Qt::PlainText);
    lblPageHost->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: bold;"));
    lblPageAddress = new QLabel(pnlURL);
    lblPageAddress->setObjectName(QStringLiteral("lblPageAddress"));
    lblPageAddress->setGeometry(13, 324, 252, 62);
    lblPageAddress->setTextFormat(Qt::PlainText);
    lblPageAddress->setWordWrap(true);
    lblPageAddress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblPageAddress->setStyleSheet(QStringLiteral("font-size: 12px;"));

    auto *keys = new TPhoneKeys(this);
    for (QWidget *w : std::initializer_list<QWidget *>{WebBrowser1, pnlURL, pnlMail, txtURL})
        w->installEventFilter(keys);
    // Not the recipient's drop-down, a window of its own where Escape closes it.
    for (QWidget *w : pnlMail->findChildren<QWidget *>())
        if (w->window() == this)
            w->installEventFilter(keys);

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { KeepFocusOnScreen(now); });
    connect(WebBrowser1, &TWebBrowser::MailRequested, this,
            [this](const QUrl &mailto) { Guarded([&] { OpenMailto(mailto); }); });
    // The spam trap as soon as the address is known, not when the page (a
    // slow frame included) has loaded; its completion sets it off again.
    connect(WebBrowser1, &TWebBrowser::AddressKnown, this, [this] { Guarded([&] { WebBrowser1NavigateComplete2(); }); });
}

bool TForm1::WebScreenShown() const
{
    return WebBrowser1->pos() == pnlURL->pos() && !pnlURL->isVisibleTo(this) && !pnlMail->isVisibleTo(this);
}

void TForm1::KeepFocusOnScreen(QWidget *focus)
{
    // Nothing typed may reach a page that is not on display.
    const bool inPage = focus && (WebBrowser2->isAncestorOf(focus) || focus == WebBrowser2 ||
                                  ((WebBrowser1->isAncestorOf(focus) || focus == WebBrowser1) && !WebScreenShown()));
    if (!inPage)
        return;
    if (pnlURL->isVisibleTo(this))
        pnlURL->setFocus();
    else if (pnlMail->isVisibleTo(this))
        pnlMail->setFocus();
    else
        setFocus();
}

void TForm1::FocusShownScreen()
{
    if (WebScreenShown()) {
        WebBrowser1->TakeFocus();
    } else if (pnlURL->isVisibleTo(this)) {
        if (TPhoneDialog *notice = TPhoneDialog::Current(pnlURL)) {
            notice->TakeFocus();
        } else {
            txtURL->setFocus();
            txtURL->selectAll();
        }
    } else if (pnlMail->isVisibleTo(this)) {
        if (ListBox1->isVisibleTo(pnlMail)) {
            ListBox1->setFocus();
            // The first entry current, not picked: the first arrow or Enter picks it.
            if (ListBox1->ItemIndex() < 0 && ListBox1->count() > 0)
                ListBox1->selectionModel()->setCurrentIndex(ListBox1->model()->index(0, 0),
                                                            QItemSelectionModel::NoUpdate);
        } else if (ComboBoxMail->isVisibleTo(pnlMail)) {
            ComboBoxMail->setFocus();
        }
    }
}

bool TForm1::WebAddressTyped()
{
    if (IsWebAddress(AnsiRoundTrip(txtURL->toPlainText())))
        return true;
    // Said once, however often the key is pressed.
    if (TPhoneDialog::Current(pnlURL))
        return false;
    TPhoneDialog::Open(pnlURL, {text::urlRefusedTitle(), text::urlRefusedMessage(), {}, text::dialogClose(), QString()});
    return false;
}

void TForm1::ShowPageAddress()
{
    const QUrl page(WebBrowser1->LocationURL());
    // The host in its ASCII form: a look-alike of letters from another
    // script shows as "xn--".
    const QString host = page.host(QUrl::FullyEncoded);
    lblPageHost->setText(host.isEmpty() ? text::pageNoHost() : host);
    lblPageAddress->setText(Breakable(page.toString(QUrl::FullyEncoded)));
}

void TForm1::OpenMailto(const QUrl &mailto)
{
    // A new mail to the link's address, with its subject and body if given.
    const QUrlQuery query(mailto);
    MailArrangement();
    ShowComposer();
    ScreenMode = QStringLiteral("NM");
    ComboBoxMail->setEditText(mailto.path(QUrl::FullyDecoded));
    txtNewSubject->setText(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded));
    txtNewBody->setPlainText(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded));
}

} // namespace keitai
