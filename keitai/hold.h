#pragma once
// The teacher's hold of the phone (「画面を見て」): while the class server's
// answers say so, a message with the teacher's text covers the phone's whole
// screen and the phone takes no key and no click. The phone goes on polling,
// and the mail that arrives meanwhile is kept as ever.
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QWidget;

namespace keitai {

class THold : public QObject
{
    Q_OBJECT

public:
    // form: the phone's window; screen: where the phone's screen lies in it.
    THold(QWidget *form, std::function<QRect()> screen);
    ~THold() override;

    // What the last webmail answer said: the teacher's text, or none (released).
    void Apply(const std::optional<QString> &text);
    bool Held() const { return m_held; }
    // The message as the phone shows it; empty while not held.
    QString Text() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_form;
    std::function<QRect()> m_screen;
    QLabel *m_message;
    bool m_held = false;
};

} // namespace keitai
