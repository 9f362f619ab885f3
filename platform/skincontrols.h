#pragma once
// The controls every skin's form must hold, by the names and classes the
// phone's logic uses. A skin fills them from its generated form class, so a
// skin without one of them does not build. A skin may add a number pad
// (TPhoneKey btn0 to btn9, btnStar, btnSharp), found by name.
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TImage;
class TLabel;
class TListBox;
class TPanel;
class TWebBrowser;

struct TSkinControls
{
    // On the form.
    TImage *Image1 = nullptr, *Image2 = nullptr;
    QPushButton *btnUp = nullptr, *btnCenter = nullptr, *btnDown = nullptr, *btnLeft = nullptr,
                *btnRight = nullptr, *btnMail = nullptr, *btnNet = nullptr, *btnEnd = nullptr,
                *btnCall = nullptr;
    TWebBrowser *WebBrowser1 = nullptr, *WebBrowser2 = nullptr;
    TPanel *pnlMail = nullptr, *pnlURL = nullptr;
    // On pnlMail.
    TLabel *lblMailTitle = nullptr, *lblNewAddress = nullptr, *lblNewSubject = nullptr, *lblMailAddress = nullptr,
           *lblMailSend = nullptr, *lblNewBody = nullptr, *lblButtonLeft = nullptr, *lblButtonUp = nullptr,
           *lblButtonCenter = nullptr, *lblButtonRight = nullptr;
    TListBox *ListBox1 = nullptr;
    QComboBox *ComboBoxMail = nullptr;
    QLineEdit *txtNewSubject = nullptr;
    QPlainTextEdit *txtNewBody = nullptr;
    // On pnlURL.
    TLabel *lblURL = nullptr, *lblURL2 = nullptr;
    QPlainTextEdit *txtURL = nullptr;
    QPushButton *btnURL = nullptr;
};

// The controls of a form laid out by a generated form class `ui`.
template <class Ui>
TSkinControls SkinControlsOf(const Ui &ui)
{
    return {.Image1 = ui.Image1, .Image2 = ui.Image2,
            .btnUp = ui.btnUp, .btnCenter = ui.btnCenter, .btnDown = ui.btnDown, .btnLeft = ui.btnLeft,
            .btnRight = ui.btnRight, .btnMail = ui.btnMail, .btnNet = ui.btnNet, .btnEnd = ui.btnEnd,
            .btnCall = ui.btnCall,
            .WebBrowser1 = ui.WebBrowser1, .WebBrowser2 = ui.WebBrowser2,
            .pnlMail = ui.pnlMail, .pnlURL = ui.pnlURL,
            .lblMailTitle = ui.lblMailTitle, .lblNewAddress = ui.lblNewAddress, .lblNewSubject = ui.lblNewSubject,
            .lblMailAddress = ui.lblMailAddress, .lblMailSend = ui.lblMailSend, .lblNewBody = ui.lblNewBody,
            .lblButtonLeft = ui.lblButtonLeft, .lblButtonUp = ui.lblButtonUp, .lblButtonCenter = ui.lblButtonCenter,
            .lblButtonRight = ui.lblButtonRight,
            .ListBox1 = ui.ListBox1, .ComboBoxMail = ui.ComboBoxMail, .txtNewSubject = ui.txtNewSubject,
            .txtNewBody = ui.txtNewBody,
            .lblURL = ui.lblURL, .lblURL2 = ui.lblURL2, .txtURL = ui.txtURL, .btnURL = ui.btnURL};
}
