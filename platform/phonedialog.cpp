/*
 * Builds a modal-looking box as a child of a screen widget and reports its result through a
 * callback, with no event loop of its own. The children of the screen are themselves the queue: a
 * new dialog is created hidden, and the oldest unanswered one is shown. Clicks and keys end in one
 * answering step, which hides the dialog, gives the focus back, shows the next in line and only
 * then calls back. An answered dialog stays among the children until its deferred deletion, so the
 * answered flag, not its presence, decides whether it still counts.
 */
#include "phonedialog.h"

#include "vclcolors.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The look of the phone's own screens: the sky-blue title of the mail
// screens and the white-on-blue soft keys.
QString StyleSheet()
{
    const QString title = ColorFromName(u"clSkyBlue").name();
    const QString key = ColorFromName(u"clHotLight").name();
    return QStringLiteral(
               "TPhoneDialog { background: rgba(0, 0, 0, 90); }"
               "#box { background: white; border: 2px solid %2; border-radius: 6px; }"
               "#title { background: %1; font-weight: bold; font-size: 17px; padding: 4px; }"
               "#message { font-size: 16px; padding: 6px; }"
               "#caption { font-size: 14px; padding: 0 6px; }"
               "QLineEdit { font-size: 16px; margin: 0 6px; }"
               "QPushButton { background: %2; color: white; font-weight: bold; font-size: 16px;"
               " border: none; border-radius: 3px; padding: 5px 8px; min-width: 60px; }"
               "QPushButton:focus { background: #e07000; }"
               "QPushButton#extra { background: #606060; font-size: 14px; }"
               "QPushButton#extra:focus { background: #e07000; }")
        .arg(title, key);
}

// Looks at direct children only, and returns a list of its own, so raising a dialog later does not
// disturb a caller's loop. Answered dialogs awaiting deletion are still in it.
QList<TPhoneDialog *> DialogsOf(QWidget *screen)
{
    QList<TPhoneDialog *> list;
    for (QObject *child : screen->children())
        if (auto *d = qobject_cast<TPhoneDialog *>(child))
            list << d;
    return list;
}

} // namespace

TPhoneDialog::TPhoneDialog(QWidget *screen, const TDialogSpec &spec, TAnswer answer)
    : QFrame(screen), m_screen(screen), m_answer(std::move(answer)), m_extraChosen(spec.ExtraChosen)
{
    // One counter for all screens; only the relative order matters, so gaps within one screen's
    // queue do no harm.
    static quint64 opened = 0;
    m_order = ++opened;
    setObjectName(QStringLiteral("phoneDialog"));
    // A screen reader (and the classroom test, which reads the phone as one)
    // tells the phone's own boxes by this description.
    setAccessibleName(spec.Title);
    setAccessibleDescription(QStringLiteral("携帯の画面のお知らせ"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(StyleSheet());
    setGeometry(screen->rect());
    // Lets eventFilter follow the screen's size, for waiting dialogs as well as the shown one.
    screen->installEventFilter(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addStretch();
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("box"));
    outer->addWidget(box);
    outer->addStretch();

    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(6);
    m_title = new QLabel(spec.Title, box);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignCenter);
    // The application's title, the caption of an error, is wider than the screen.
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_message = new QLabel(spec.Message, box);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    // Page text is shown as text, never as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setVisible(!spec.Message.isEmpty());
    layout->addWidget(m_message);
    for (const TDialogField &f : spec.Fields) {
        auto *caption = new QLabel(f.Caption, box);
        caption->setObjectName(QStringLiteral("caption"));
        layout->addWidget(caption);
        auto *edit = new QLineEdit(f.Text, box);
        edit->setEchoMode(f.Secret ? QLineEdit::Password : QLineEdit::Normal);
        // A focused field or button gets its keys before the dialog does, so each is filtered for
        // Enter and Escape.
        edit->installEventFilter(this);
        layout->addWidget(edit);
        m_fields << edit;
    }
    auto *keys = new QHBoxLayout;
    keys->setContentsMargins(8, 4, 8, 0);
    for (const QString &caption : {spec.Accept, spec.Reject}) {
        if (caption.isEmpty())
            continue;
        auto *b = new QPushButton(caption, box);
        b->setAutoDefault(false);
        b->installEventFilter(this);
        // The first button made is the accepting one, so this must be read before the button is
        // appended. With "はい" and "いいえ" the list is empty and then holds one, giving true and then
        // false.
        const bool accept = m_buttons.isEmpty();
        connect(b, &QPushButton::clicked, this, [this, accept] { Answer(accept); });
        keys->addWidget(b);
        m_buttons << b;
    }
    layout->addLayout(keys);
    if (!spec.Extra.isEmpty()) {
        auto *extra = new QPushButton(spec.Extra, box);
        // More than a style sheet hook: eventFilter and HasReject tell this button from the soft
        // keys by the name.
        extra->setObjectName(QStringLiteral("extra"));
        extra->setAutoDefault(false);
        extra->installEventFilter(this);
        connect(extra, &QPushButton::clicked, this, &TPhoneDialog::ChooseExtra);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(8, 2, 8, 0);
        row->addWidget(extra);
        layout->addLayout(row);
        m_buttons << extra;
    }
    // Hidden explicitly, or a dialog made before its screen is shown would appear together with
    // it, past the queue.
    hide();
}

TPhoneDialog *TPhoneDialog::Open(QWidget *screen, const TDialogSpec &spec, TAnswer answer)
{
    auto *d = new TPhoneDialog(screen, spec, std::move(answer));
    ShowNext(screen);
    return d;
}

TPhoneDialog *TPhoneDialog::Current(QWidget *screen)
{
    // The oldest waiting: raising a dialog moves it among the screen's
    // children, so their order says nothing of the queue's.
    TPhoneDialog *oldest = nullptr;
    for (TPhoneDialog *d : DialogsOf(screen))
        if (!d->m_answered && (!oldest || d->m_order < oldest->m_order))
            oldest = d;
    return oldest;
}

void TPhoneDialog::ShowNext(QWidget *screen)
{
    TPhoneDialog *d = Current(screen);
    // isVisibleTo ignores whether the screen itself is hidden, so a dialog already up on a hidden
    // screen is not opened a second time, which would overwrite its remembered focus.
    if (!d || d->isVisibleTo(screen))
        return;
    d->m_focusBefore = QApplication::focusWidget();
    d->setGeometry(screen->rect());
    d->show();
    d->raise();
    // Only a dialog the pupil can see takes the keys.
    if (OnDisplay(screen))
        d->TakeFocus();
}

void TPhoneDialog::RejectAll(QWidget *screen)
{
    // Each answer marks its dialog, so the next pass finds another. A dialog opened by a callback
    // meanwhile is rejected too.
    while (TPhoneDialog *d = Current(screen))
        d->Answer(false);
}

bool TPhoneDialog::OnDisplay(const QWidget *widget)
{
    const QWidget *window = widget->window();
    if (!widget->isVisibleTo(window))
        return false;
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // The whole widget must fit: in a window 240 wide, one 240 wide placed at x = 240, or even at
    // x = 1, is not on display.
    return window->rect().contains(area);
}

QString TPhoneDialog::Title() const
{
    return m_title->text();
}

QString TPhoneDialog::Message() const
{
    return m_message->text();
}

QStringList TPhoneDialog::Buttons() const
{
    QStringList list;
    for (const QPushButton *b : m_buttons)
        list << b->text();
    return list;
}

QLineEdit *TPhoneDialog::Field(int index) const
{
    // An index out of range gives nullptr.
    return m_fields.value(index);
}

QPushButton *TPhoneDialog::Button(const QString &caption) const
{
    for (QPushButton *b : m_buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

void TPhoneDialog::TakeFocus()
{
    if (!m_fields.isEmpty()) {
        m_fields.first()->setFocus();
        m_fields.first()->selectAll();
    } else {
        // Needs at least one button when there are no fields.
        m_buttons.first()->setFocus();
    }
}

void TPhoneDialog::Answer(bool accepted)
{
    if (m_answered)
        return;
    m_answered = true;
    QStringList texts;
    for (const QLineEdit *e : m_fields)
        texts << e->text();
    // Asked before hiding, since hiding takes the focus away from the dialog's children.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    QWidget *screen = m_screen;
    TAnswer answer = std::move(m_answer);
    QPointer<QWidget> before = m_focusBefore;
    deleteLater();
    if (hadFocus && before && OnDisplay(before))
        before->setFocus();
    // Comes after the focus is given back, so the next dialog remembers the widget from before the
    // queue, and before the callback, so a dialog opened there waits behind those already queued.
    ShowNext(screen);
    if (answer)
        answer(accepted, texts);
}

void TPhoneDialog::ChooseExtra()
{
    if (m_answered || !m_extraChosen)
        return;
    // First what the choice stands for, so that what the answer sets off
    // meets it already made.
    std::function<void()> chosen = std::move(m_extraChosen);
    chosen();
    // Gives false even on a one-button notice, where Escape would give true.
    Answer(false);
}

bool TPhoneDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_screen && event->type() == QEvent::Resize)
        setGeometry(m_screen->rect());
    if (watched != m_screen && event->type() == QEvent::KeyPress) {
        // Enter is the left soft key, Escape the right one (or the only one).
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *button = qobject_cast<QPushButton *>(watched);
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in a field or on the left key accepts, on the right key rejects, whichever
            // caption it bears.
            if (button && button->objectName() == u"extra")
                ChooseExtra();
            else
                Answer(button ? button == m_buttons.first() : true);
            return true;
        }
        if (key == Qt::Key_Escape) {
            Answer(!HasReject());
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Counts the soft keys without the extra one: accept and extra make 1, so Escape accepts; accept
// and reject make 2, so Escape rejects.
bool TPhoneDialog::HasReject() const
{
    int keys = 0;
    for (const QPushButton *b : m_buttons)
        keys += b->objectName() != u"extra";
    return keys > 1;
}

// Catches Escape when the focus is on neither a field nor a button, as those are handled in
// eventFilter.
void TPhoneDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Answer(!HasReject());
        return;
    }
    QFrame::keyPressEvent(event);
}
