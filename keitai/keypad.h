#pragma once
// The phone's number pad and call key on the form. In the composer and on
// the URL panel the number keys type as a phone's do (TMultiTap): the
// character on offer stands under the cursor, marked as an input method
// marks its own, until another key, a pause or → settles it. Anything else
// the pupil does first settles it too, so no key ever acts on a text
// without it. The call key answers with a notice on the phone's screen: the
// phone places no calls.
#include "multitap.h"

#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;

namespace keitai {

class TForm1;

class TKeypad : public QObject
{
    Q_OBJECT

public:
    explicit TKeypad(TForm1 *form);

    // A press of a pad key: '0' to '9', '*' or '#'.
    void Press(QChar key);
    // The character on offer goes into its field; false when none was on offer.
    bool Settle();
    QString Candidate() const { return m_tap.Candidate(); }
    // The field the pad types into on the screen now shown, or nullptr.
    QWidget *Target() const;
    // The call key.
    void CallKey();

    // How long a pause settles the character on offer.
    static constexpr int PauseMs = 1200;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Show(QWidget *field, const QString &settled, int takeBack);

    TForm1 *m_form;
    TMultiTap m_tap;
    QPointer<QWidget> m_field; // where the candidate stands
    QTimer *m_pause;
};

} // namespace keitai
