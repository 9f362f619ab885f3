/*
 * Turns clicks on the pad's buttons into text in the field the current screen offers. Press picks
 * the field and layout, lets m_tap work out the step, and Show carries the result to the field as
 * an input method event. The candidate is only marked text there until Settle commits it, on the
 * pause timer, on a change of field, or from eventFilter, which sees other keys before they act.
 * m_field names the field holding the candidate and is null when there is none.
 */
#include "keypad.h"
#include "texts.h"

#include "errors.h"
#include "phonedialog.h"
#include "tform1.h"
#include "tlabel.h"
#include "tpanel.h"
#include "twebbrowser.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimer>

namespace keitai {
namespace {

struct TPadKey
{
    const char *name;
    char16_t key;
};

// Used twice: the constructor connects these buttons by object name, and eventFilter knows by the
// same names which presses must not settle the candidate.
constexpr TPadKey PadKeys[] = {{"btn1", u'1'}, {"btn2", u'2'}, {"btn3", u'3'}, {"btn4", u'4'},
                               {"btn5", u'5'}, {"btn6", u'6'}, {"btn7", u'7'}, {"btn8", u'8'},
                               {"btn9", u'9'}, {"btn0", u'0'}, {"btnStar", u'*'}, {"btnSharp", u'#'}};

// The character before the cursor of a field.
QChar CharBefore(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        const int at = line->cursorPosition();
        return at > 0 ? line->text().at(at - 1) : QChar();
    }
    if (auto *memo = qobject_cast<QPlainTextEdit *>(field)) {
        const QTextCursor cursor = memo->textCursor();
        const int at = cursor.position();
        return at > 0 ? memo->document()->characterAt(at - 1) : QChar();
    }
    return {};
}

} // namespace

TKeypad::TKeypad(TForm1 *form) : QObject(form), m_form(form), m_pause(new QTimer(this))
{
    m_pause->setSingleShot(true);
    m_pause->setInterval(PauseMs);
    connect(m_pause, &QTimer::timeout, this, [this] { Settle(); });
    // A form without one of these buttons simply goes without that key.
    for (const TPadKey &k : PadKeys)
        if (auto *button = form->findChild<QPushButton *>(QLatin1String(k.name))) {
            const QChar key(k.key);
            connect(button, &QPushButton::clicked, this, [this, key] { Guarded([&] { Press(key); }); });
        }
    connect(form->btnCall, &QPushButton::clicked, this, [this] { Guarded([&] { CallKey(); }); });
    // Every other key and soft key settles the character on offer before it
    // acts; → does nothing else when it settles one.
    for (QWidget *w : form->findChildren<QWidget *>())
        if (qobject_cast<QPushButton *>(w) || qobject_cast<TLabel *>(w))
            w->installEventFilter(this);
    // Watched for typing and loss of focus. For the recipient it is the combo box's line edit,
    // since that is what Target returns and m_field is compared with.
    for (QWidget *w : {static_cast<QWidget *>(form->txtURL), static_cast<QWidget *>(form->txtNewBody),
                       static_cast<QWidget *>(form->txtNewSubject),
                       static_cast<QWidget *>(form->ComboBoxMail->lineEdit())})
        w->installEventFilter(this);
}

// On "WM" there is one field; on "NM" the focused one wins; on other screens nullptr makes the pad
// type nothing.
QWidget *TKeypad::Target() const
{
    TForm1 &f = *m_form;
    if (f.ScreenMode == u"WM")
        return f.txtURL;
    if (f.ScreenMode != u"NM")
        return nullptr;
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *field : {static_cast<QWidget *>(f.txtNewBody), static_cast<QWidget *>(f.txtNewSubject),
                           static_cast<QWidget *>(f.ComboBoxMail->lineEdit())})
        if (focus == field)
            return field;
    if (focus == f.ComboBoxMail)
        return f.ComboBoxMail->lineEdit();
    // The body, where a phone's composer starts writing.
    return f.txtNewBody;
}

// Commits settled in place of the takeBack characters before the cursor, then shows the current
// candidate as marked text. With takeBack 1 the replacement starts at -1 and is 1 long, so just
// the character before the cursor goes. An empty candidate clears the earlier marking.
void TKeypad::Show(QWidget *field, const QString &settled, int takeBack)
{
    const QString candidate = m_tap.Candidate();
    QList<QInputMethodEvent::Attribute> marks;
    if (!candidate.isEmpty()) {
        QTextCharFormat marked;
        marked.setFontUnderline(true);
        marked.setBackground(QColor(166, 202, 240));
        marks = {{QInputMethodEvent::TextFormat, 0, int(candidate.size()), marked},
                 {QInputMethodEvent::Cursor, int(candidate.size()), 1, {}}};
    }
    QInputMethodEvent event(candidate, marks);
    event.setCommitString(settled, -takeBack, takeBack);
    QCoreApplication::sendEvent(field, &event);
}

void TKeypad::Press(QChar key)
{
    QWidget *field = Target();
    if (!field) {
        Settle();
        return;
    }
    // Must come before m_tap takes the new key, or the old field's character would be carried into
    // the new one.
    if (m_field && m_field != field)
        Settle();
    if (!field->hasFocus())
        field->setFocus(Qt::OtherFocusReason);
    // The recipient and the URL take addresses; subject and body take kana.
    const bool address = field == m_form->txtURL || field == m_form->ComboBoxMail->lineEdit();
    const TMultiTap::TLayout layout = address ? TMultiTap::TLayout::Address : TMultiTap::TLayout::Kana;
    if (m_tap.Layout() != layout) {
        Settle();
        m_tap.SetLayout(layout);
    }
    // The character before the cursor is passed only when nothing is on offer; otherwise m_tap
    // gets a null QChar and works on its own candidate.
    const TMultiTap::TStep step = m_tap.Press(key, m_tap.Candidate().isEmpty() ? CharBefore(field) : QChar());
    m_field = field;
    Show(field, step.Settled, step.TakeBack);
    if (m_tap.Candidate().isEmpty())
        m_pause->stop();
    else
        m_pause->start();
}

// m_tap gives up its character before Show runs, because Show reads the candidate again to draw
// it. If the field has been destroyed meanwhile, the QPointer is null, the character is dropped
// and the answer is false.
bool TKeypad::Settle()
{
    m_pause->stop();
    const QString settled = m_tap.Settle();
    QWidget *field = m_field;
    // Cleared before Show, whose event is delivered at once, so that whatever it sets off finds no
    // candidate field.
    m_field = nullptr;
    if (settled.isEmpty() || !field)
        return false;
    Show(field, settled, 0);
    return true;
}

// The notice goes on whichever screen is up: mail panel, then URL panel, else the browser.
// isVisibleTo asks about visibility within the form, so the choice holds even while the form
// itself is hidden.
void TKeypad::CallKey()
{
    Settle();
    TForm1 &f = *m_form;
    QWidget *screen = f.pnlMail->isVisibleTo(&f) ? static_cast<QWidget *>(f.pnlMail)
                      : f.pnlURL->isVisibleTo(&f) ? static_cast<QWidget *>(f.pnlURL)
                                                  : static_cast<QWidget *>(f.WebBrowser1);
    TPhoneDialog::Open(screen, {text::callTitle(), text::callMessage(), {}, text::dialogClose(), QString()});
}

bool TKeypad::eventFilter(QObject *watched, QEvent *event)
{
    if (m_tap.Candidate().isEmpty())
        return false;
    switch (event->type()) {
    // Settling on the press comes ahead of the button's clicked signal, which follows on release,
    // so the key's handler already finds the character in the text.
    case QEvent::MouseButtonPress: {
        // A pad key goes on with its own row; every other key settles first.
        for (const TPadKey &k : PadKeys)
            if (watched->objectName() == QLatin1String(k.name))
                return false;
        const bool moveOn = watched == m_form->btnRight;
        Settle();
        // → only moves on; its release then finds no press to click.
        return moveOn;
    }
    // The event still goes on to the field after settling, so a typed character lands behind the
    // settled one.
    case QEvent::KeyPress:
    case QEvent::FocusOut:
        // The keyboard, or the pupil leaving the field: the candidate goes in.
        if (watched == m_field)
            Settle();
        return false;
    default:
        return false;
    }
}

} // namespace keitai
