#include "accessiblenames.h"

#include "texts.h"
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
    Describe(f.btnMail, text::a11yNameBtnMail(), text::a11yAboutBtnMail());
    Describe(f.btnNet, text::a11yNameBtnNet(), text::a11yAboutBtnNet());
    Describe(f.btnCenter, text::a11yNameBtnCenter(), text::a11yAboutBtnCenter());
    Describe(f.btnUp, text::a11yNameBtnUp(), text::a11yAboutBtnUp());
    Describe(f.btnDown, text::a11yNameBtnDown(), QString());
    Describe(f.btnLeft, text::a11yNameBtnLeft(), text::a11yAboutBtnLeft());
    Describe(f.btnRight, text::a11yNameBtnRight(), text::a11yAboutBtnRight());
    Describe(f.btnEnd, text::a11yNameBtnEnd(), text::a11yAboutBtnEnd());

    // Screens and browsers.
    Describe(f.pnlMail, text::a11yNamePnlMail(), QString());
    Describe(f.pnlURL, text::a11yNamePnlURL(), QString());
    Describe(f.WebBrowser1, text::a11yNameWebBrowser1(), QString());
    Describe(f.WebBrowser2, text::a11yNameWebBrowser2(), text::a11yAboutWebBrowser2());

    // Labels keep their caption as the spoken name: it is what the pupil reads.
    Describe(f.lblMailTitle, QString(), text::a11yAboutLblMailTitle());
    Describe(f.lblMailSend, QString(), text::a11yAboutLblMailSend());
    Describe(f.lblMailAddress, QString(), text::a11yAboutLblMailAddress());
    Describe(f.lblNewBody, QString(), text::a11yAboutLblNewBody());
    Describe(f.lblNewAddress, QString(), text::a11yAboutLblNewAddress());
    Describe(f.lblNewSubject, QString(), text::a11yAboutLblNewSubject());
    Describe(f.lblButtonLeft, QString(), text::a11yAboutLblButtonLeft());
    Describe(f.lblButtonRight, QString(), text::a11yAboutLblButtonRight());
    Describe(f.lblButtonUp, QString(), text::a11yAboutLblButtonUp());
    Describe(f.lblButtonCenter, QString(), text::a11yAboutLblButtonCenter());
    Describe(f.lblURL, QString(), text::a11yAboutLblURL());

    // Fields and the list, which have no caption of their own.
    Describe(f.ListBox1, text::a11yNameListBox1(), text::a11yAboutListBox1());
    Describe(f.ComboBoxMail, text::a11yNameComboBoxMail(), text::a11yAboutComboBoxMail());
    Describe(f.txtNewSubject, text::a11yNameTxtNewSubject(), QString());
    Describe(f.txtNewBody, text::a11yNameTxtNewBody(), text::a11yAboutTxtNewBody());
    Describe(f.txtURL, text::a11yNameTxtURL(), text::a11yAboutTxtURL());
    Describe(f.btnURL, QString(), text::a11yAboutBtnURL());
}

} // namespace keitai
