// The mail screens on pnlMail: menu, inbox, outbox, viewer and composer,
// the link in the mail on display, and deleting the selected mail.
#include "tform1.h"
#include "texts.h"

#include "maillink.h"
#include "tlabel.h"
#include "tlistbox.h"
#include "tpanel.h"

#include "ansistring.h"

#include <QComboBox>
#include <QTextCursor>
#include <QTextEdit>

#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <initializer_list>

namespace keitai {
namespace {

// The height and the whole font of another label, as one soft key takes the
// look of another.
void TakeLook(TLabel *key, const TLabel *from)
{
    key->AssignFont(*from);
    key->resize(key->width(), from->height());
}

// One line across an empty box's list, so the pupil reads that the box is
// empty rather than seeing a blank list. It lies on the list's viewport and
// is no entry: positions and selection stay those of the mails.
void ShowNoMailNote(TListBox *list, bool show)
{
    auto *note = list->viewport()->findChild<QLabel *>(QStringLiteral("lblNoMail"),
                                                       Qt::FindDirectChildrenOnly);
    if (!note) {
        if (!show)
            return;
        note = new QLabel(text::boxEmpty(), list->viewport());
        note->setObjectName(QStringLiteral("lblNoMail"));
        note->setAttribute(Qt::WA_TransparentForMouseEvents);
        note->setAlignment(Qt::AlignCenter);
        QFont font = list->font();
        font.setBold(false);
        note->setFont(font);
        QPalette palette = note->palette();
        palette.setColor(QPalette::WindowText, QColor(96, 96, 96));
        note->setPalette(palette);
    }
    note->setGeometry(list->viewport()->rect());
    note->setVisible(show);
}

// Every mail screen: the panel on the phone screen, its title, and the status
// banner gone unless a mail is being sent.
void PlaceMailPanel(TForm1 &f, const QString &titlePrefix)
{
    f.pnlMail->move(f.pnlURL->pos());
    f.pnlMail->show();
    f.lblMailTitle->setText(titlePrefix + f.PhoneName);
    if (f.lblLostChars) {
        f.lblLostChars->hide();
        f.txtNewBody->setExtraSelections({});
    }
    if (!f.Timer3->isActive())
        f.lblMailSend->hide();
}

} // namespace

void TForm1::ShowMailMenu()
{
    PlaceMailPanel(*this, MailMenuTitle);
    ListBox1->clear();
    ListBox1->addItems({text::mailMenuInbox(), text::mailMenuOutbox(), text::mailMenuNew()});
    ListBox1->show();
    ShowNoMailNote(ListBox1, false);
    for (QWidget *w : std::initializer_list<QWidget *>{
             lblMailAddress, lblNewBody, txtNewBody, lblNewAddress, ComboBoxMail, lblNewSubject,
             txtNewSubject, lblButtonLeft, lblButtonUp, lblButtonCenter})
        w->hide();
}

void TForm1::ShowInbox()
{
    PlaceMailPanel(*this, text::inboxTitle());
    // The new mail is on display: the status bar's envelope has done its work.
    lblNewMail->hide();
    lblMailAddress->setText(text::boxFrom());
    lblMailAddress->show();
    lblNewBody->setText(text::boxDate());
    lblNewBody->show();
    txtNewBody->show();
    for (QWidget *w : std::initializer_list<QWidget *>{lblNewAddress, ComboBoxMail, lblNewSubject,
                                                      txtNewSubject, lblButtonCenter})
        w->hide();
    if (RecvBox.Count > 0) {
        lblButtonLeft->setText(text::softReply());
        lblButtonLeft->show();
        lblButtonUp->setText(text::softDelete());
        TakeLook(lblButtonUp, lblButtonLeft);
        lblButtonUp->show();
    } else {
        lblButtonLeft->hide();
        lblButtonUp->hide();
    }
}

void TForm1::ShowOutbox()
{
    PlaceMailPanel(*this, text::outboxTitle());
    lblMailAddress->setText(text::boxTo());
    lblMailAddress->show();
    lblNewBody->setText(text::boxDate());
    lblNewBody->show();
    txtNewBody->show();
    for (QWidget *w : std::initializer_list<QWidget *>{lblNewAddress, ComboBoxMail, lblNewSubject,
                                                      txtNewSubject, lblButtonUp, lblButtonCenter})
        w->hide();
    if (SentBox.Count > 0) {
        lblButtonLeft->setText(text::softReedit());
        lblButtonLeft->show();
        // Shown by the ShowMail that follows, with the look the mail's link asks for.
        lblButtonUp->setText(text::softDelete());
    } else {
        lblButtonLeft->hide();
    }
}

void TForm1::ShowComposer()
{
    // The callers clear or fill the recipient, subject and body.
    PlaceMailPanel(*this, text::composerTitle());
    ListBox1->hide();
    lblMailAddress->hide();
    lblNewBody->setText(text::composerBody());
    for (QWidget *w : std::initializer_list<QWidget *>{lblNewBody, txtNewBody, lblNewAddress,
                                                      ComboBoxMail, lblNewSubject, txtNewSubject})
        w->show();
    lblButtonLeft->setText(text::softSend());
    lblButtonLeft->show();
    lblButtonUp->hide();
    lblButtonCenter->hide();
    ShowLostChars();
}

void TForm1::ShowLostChars()
{
    if (!lblLostChars)
        return;
    // Each character on its own: one the code page has no place for comes
    // back as "?" (a look-alike it maps by best fit is not lost).
    QStringList lost;
    QList<QTextEdit::ExtraSelection> marks;
    const auto scan = [&lost](const QString &text, const std::function<void(qsizetype, qsizetype)> &mark) {
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype length =
                text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
            const QString one = text.mid(at, length);
            const qsizetype next = at + length;
            const QString back = AnsiRoundTrip(one);
            if (back == one || back.count(u'?') != back.size()) {
                at = next;
                continue;
            }
            if (!lost.contains(one))
                lost << one;
            if (mark)
                mark(at, length);
            at = next;
        }
    };
    scan(ComboBoxMail->currentText(), {});
    scan(txtNewSubject->text(), {});
    scan(txtNewBody->toPlainText(), [this, &marks](qsizetype at, qsizetype length) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(txtNewBody->document());
        mark.cursor.setPosition(int(at));
        mark.cursor.setPosition(int(at + length), QTextCursor::KeepAnchor);
        mark.format.setBackground(QColor(255, 214, 214));
        mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        mark.format.setUnderlineColor(Qt::red);
        marks << mark;
    });
    const bool composing = !txtNewSubject->isHidden();
    txtNewBody->setExtraSelections(composing ? marks : QList<QTextEdit::ExtraSelection>());
    lblLostChars->setText(text::lostChars().arg(lost.join(u' ')));
    lblLostChars->setVisible(composing && !lost.isEmpty());
    if (lblLostChars->isVisible())
        lblLostChars->raise();
}

void TForm1::FillList(const TMailBox &box)
{
    ListBox1->clear();
    for (int i = box.Count - 1; i >= 0; --i) {
        // Each entry knows its mail, whatever the box does after the fill.
        const bool waiting = &box == &SentBox && WaitsToGo(box.Serials[i]);
        auto *entry = new QListWidgetItem(waiting ? text::unsentMark() + box[i].Subject : box[i].Subject);
        entry->setData(Qt::UserRole, box.Serials[i]);
        ListBox1->addItem(entry);
    }
    ShowNoMailNote(ListBox1, box.Count == 0);
}

quint64 TForm1::SelectedSerial() const
{
    const int position = ListBox1->ItemIndex();
    const QListWidgetItem *entry = position < 0 ? nullptr : ListBox1->item(position);
    return entry ? entry->data(Qt::UserRole).toULongLong() : 0;
}

void TForm1::ShowMail(const TMailBox &box)
{
    // The pupil must see the mail whose subject is selected, whatever arrived
    // or was dropped after the list was filled.
    const TMailRec &mail = SelectedMail(box);
    const bool received = &box == &RecvBox;
    lblMailAddress->setText((received ? text::viewerFrom() : text::viewerTo()) +
                            mail.Address);
    lblNewBody->setText(text::viewerDate() + mail.Date);
    txtNewBody->setPlainText(mail.Body);
    FindMailLink();
}

void TForm1::FindMailLink()
{
    lblButtonUp->show();
    const std::optional<QString> link = FindLink(txtNewBody->toPlainText());
    if (!link) {
        // One tall "削除" key; the link of an earlier mail stays available.
        TakeLook(lblButtonUp, lblButtonLeft);
        lblButtonCenter->hide();
        return;
    }
    MailLink = *link;
    // A small "削除" key above a small "表示" key.
    TakeLook(lblButtonUp, lblButtonCenter);
    lblButtonCenter->show();
}

void TForm1::DeleteMail()
{
    const int position = ListBox1->ItemIndex();
    if (position < 0)
        return;
    TMailBox *box = nullptr;
    if (ScreenMode == u"RM")
        box = &RecvBox;
    else if (ScreenMode == u"SM")
        box = &SentBox;
    if (!box) {
        FindMailLink();
        return;
    }

    // The list may lag the box (mail that arrived after it was filled, or the
    // oldest mail dropped from a full box): the mail the selected entry names
    // is what goes, never another.
    const int index = IndexOfSerial(*box, SelectedSerial());
    if (index < 0)
        return;
    RemoveMail(*box, index);
    FillList(*box);

    if (box->Count == 0) {
        lblMailAddress->setText(box == &RecvBox ? text::boxFrom() : text::viewerTo());
        lblNewBody->setText(text::viewerDate());
        txtNewBody->clear();
        lblButtonLeft->hide();
        lblButtonUp->hide();
        lblButtonCenter->hide();
        return;
    }

    // The next older mail, or the new oldest when the oldest went; the
    // refilled list shows it at this position.
    ListBox1->SetItemIndex(PositionAfterRemoval(box->Count - index, box->Count));
    ShowMail(*box);
}

} // namespace keitai
