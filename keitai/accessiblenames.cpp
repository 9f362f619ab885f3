#include "accessiblenames.h"

#include "tform1.h"
#include "tlabel.h"
#include "tlistbox.h"
#include "tpanel.h"
#include "twebbrowser.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace keitai {
namespace {

void Describe(QWidget *control, const QString &name, const QString &description)
{
    if (!name.isEmpty())
        control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

} // namespace

void SetAccessibleNames(TForm1 &f)
{
    // The keys: their legends ("Mail", "←", none on the up and down keys)
    // say little when spoken, so each gets a name and what it does.
    Describe(f.btnMail, QStringLiteral("メールキー"), QStringLiteral("メール画面を開きます。メールを書いているときは送信します"));
    Describe(f.btnNet, QStringLiteral("i-netキー"), QStringLiteral("ウェブ画面とURL入力を切り替えます"));
    Describe(f.btnCenter, QStringLiteral("決定キー"), QStringLiteral("メールの中のリンクを開きます"));
    Describe(f.btnUp, QStringLiteral("上キー"), QStringLiteral("選んだメールを削除します"));
    Describe(f.btnDown, QStringLiteral("下キー"), QString());
    Describe(f.btnLeft, QStringLiteral("左キー"), QStringLiteral("前のページに戻ります"));
    Describe(f.btnRight, QStringLiteral("右キー"), QStringLiteral("次のページに進みます"));
    Describe(f.btnEnd, QStringLiteral("終了キー"), QStringLiteral("ケータイを終わります"));

    // Screens and browsers.
    Describe(f.pnlMail, QStringLiteral("メール画面"), QString());
    Describe(f.pnlURL, QStringLiteral("URL入力画面"), QString());
    Describe(f.WebBrowser1, QStringLiteral("ウェブ画面"), QString());
    Describe(f.WebBrowser2, QStringLiteral("メールのページ"), QStringLiteral("メールのやりとりに使う、見えないページ"));

    // Labels keep their caption as the spoken name: it is what the pupil reads.
    Describe(f.lblMailTitle, QString(), QStringLiteral("画面の題名"));
    Describe(f.lblMailSend, QString(), QStringLiteral("お知らせ"));
    Describe(f.lblMailAddress, QString(), QStringLiteral("差出人または宛先"));
    Describe(f.lblNewBody, QString(), QStringLiteral("日時または本文の見出し"));
    Describe(f.lblNewAddress, QString(), QStringLiteral("宛先の見出し"));
    Describe(f.lblNewSubject, QString(), QStringLiteral("題名の見出し"));
    Describe(f.lblButtonLeft, QString(), QStringLiteral("左ソフトキー"));
    Describe(f.lblButtonRight, QString(), QStringLiteral("右ソフトキー"));
    Describe(f.lblButtonUp, QString(), QStringLiteral("中央上ソフトキー"));
    Describe(f.lblButtonCenter, QString(), QStringLiteral("中央下ソフトキー"));
    Describe(f.lblURL, QString(), QStringLiteral("URL入力の見出し"));

    // Fields and the list, which have no caption of their own.
    Describe(f.ListBox1, QStringLiteral("一覧"), QStringLiteral("メールのメニュー、またはメールの題名の一覧"));
    Describe(f.ComboBoxMail, QStringLiteral("宛先"), QStringLiteral("送る相手の名前"));
    Describe(f.txtNewSubject, QStringLiteral("題名"), QString());
    Describe(f.txtNewBody, QStringLiteral("本文"), QStringLiteral("メールの本文"));
    Describe(f.txtURL, QStringLiteral("URL"), QStringLiteral("開くページのアドレス"));
    Describe(f.btnURL, QString(), QStringLiteral("入力したURLのページを開きます"));
}

} // namespace keitai
