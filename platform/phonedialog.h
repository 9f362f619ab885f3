#pragma once
// A dialog drawn inside the phone screen, as a phone shows one: a title, a
// message, optional text fields and one or two soft-key buttons. It never
// runs an event loop of its own: it is shown, and its answer arrives later
// through the callback, so polls, keys and timers go on while it is up.
// Dialogs of one screen queue up and are shown one at a time; a dialog of a
// screen that is out of sight (a parked browser) waits there until the
// screen is shown again.
#include <QFrame>
#include <QPointer>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

struct TDialogField
{
    QString Caption;
    QString Text;
    bool Secret = false;
};

struct TDialogSpec
{
    QString Title;
    QString Message;
    QList<TDialogField> Fields;
    QString Accept;  // the left soft key, always present
    QString Reject;  // the right soft key; empty: a one-button notice
    // A third choice under the soft keys; empty: none. Choosing it calls
    // ExtraChosen, then answers the dialog as its right soft key would.
    QString Extra = {};
    std::function<void()> ExtraChosen = {};
};

class TPhoneDialog : public QFrame
{
    Q_OBJECT

public:
    // accepted, and the fields' texts in order.
    using TAnswer = std::function<void(bool accepted, const QStringList &texts)>;

    // Queues a dialog on `screen`, covering it; returns at once.
    static TPhoneDialog *Open(QWidget *screen, const TDialogSpec &spec, TAnswer answer = {});
    // The dialog now shown on the screen, or nullptr.
    static TPhoneDialog *Current(QWidget *screen);
    // Answers every dialog of the screen with "reject", the shown one first.
    static void RejectAll(QWidget *screen);
    // True when the widget lies within its window's visible area.
    static bool OnDisplay(const QWidget *widget);

    QString Title() const;
    QString Message() const;
    QStringList Buttons() const;
    QLineEdit *Field(int index) const;
    QPushButton *Button(const QString &caption) const;

    // Closes the dialog with this answer (what the soft keys do).
    void Answer(bool accepted);
    // The third choice, when the dialog has one.
    void ChooseExtra();
    // Focus on the first field, else on the left soft key.
    void TakeFocus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TPhoneDialog(QWidget *screen, const TDialogSpec &spec, TAnswer answer);
    static void ShowNext(QWidget *screen);
    bool HasReject() const;

    QWidget *m_screen;
    TAnswer m_answer;
    std::function<void()> m_extraChosen;
    QLabel *m_title, *m_message;
    QList<QLineEdit *> m_fields;
    QList<QPushButton *> m_buttons;
    QPointer<QWidget> m_focusBefore;
    bool m_answered = false;
    quint64 m_order = 0;
};
