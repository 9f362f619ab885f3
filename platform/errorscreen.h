#pragma once
// What the phone screen shows when a page cannot be shown: a short page of
// the phone's own, in Japanese, drawn over the browser until its next load
// starts. It is never a page of the engine, so it has no scroll bars, joins
// no history and needs no renderer (a crashed one included).
#include <QFrame>

class QLabel;

// Why a page is not shown, as the phone tells the pupil.
struct TLoadProblem
{
    QString Title;
    QString Message;
};

// The engine's report of a failed load (QWebEngineLoadingInfo's error domain
// and code) as the phone words it; empty Title: nothing to show (the load
// was stopped, or replaced by another).
TLoadProblem ProblemOfLoad(int errorDomain, int errorCode);
// A renderer that ended while showing the page.
TLoadProblem CrashedPage();

class TErrorScreen : public QFrame
{
    Q_OBJECT

public:
    // Covers `screen` with the problem, in place of one already shown there.
    static TErrorScreen *Show(QWidget *screen, const TLoadProblem &problem, const QString &address);
    static void Hide(QWidget *screen);
    static TErrorScreen *Current(QWidget *screen);

    QString Title() const;
    QString Message() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TErrorScreen(QWidget *screen, const TLoadProblem &problem, const QString &address);

    QWidget *m_screen;
    QLabel *m_title, *m_message;
};
