#pragma once
// What the phone's form tests share: the default error handler recording
// instead of showing boxes, a computer name of the test's choosing, and a
// phone started as a pupil's PC starts it.
#include "errors.h"
#include "tform1.h"
#include "winapi.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// For the life of the object, every box and notice the phone would show is
// recorded in Errors and the computer name is `name`; all are put back afterwards.
class TPhoneTestEnvironment
{
public:
    explicit TPhoneTestEnvironment(const QString &name);
    ~TPhoneTestEnvironment();
    TPhoneTestEnvironment(const TPhoneTestEnvironment &) = delete;
    TPhoneTestEnvironment &operator=(const TPhoneTestEnvironment &) = delete;

    QStringList Errors;

private:
    TErrorSink m_oldSink, m_oldNoticeSink;
    TWinApi m_oldApi;
};

// A phone whose working folder holds a url.txt with `home`: the form is made
// and FormCreate run in that folder; the poll timer is stopped, for the test
// ticks by hand. scale: the form reduced as on a small screen, before
// FormCreate, as the program does. Null when url.txt cannot be written.
std::unique_ptr<keitai::TForm1> StartPhone(const QTemporaryDir &folder, const QString &home,
                                           keitai::TSkinSetup skin,
                                           const QString &mailMenuTitle = QStringLiteral("メール\u3000"),
                                           qreal scale = 1);

// A phone started as StartPhone starts it whose webmail page has loaded and
// answered; null when it has not within 20 s.
std::unique_ptr<keitai::TForm1> PhoneInService(const QTemporaryDir &folder, const QString &home,
                                               keitai::TSkinSetup skin);

// One timed poll, answered: a new snapshot is in and no request is on its
// way; false when not within 20 s.
bool PollAnswered(keitai::TForm1 &form);

// A HOME of its own for the test process and no XDG folders, for the life of
// the object: what the engine or the phone would write in a user's home lands
// in Path(), where a test can look.
class TPrivateHome
{
public:
    TPrivateHome();
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// The notices and questions now up or queued on the phone's screen, oldest
// first (those answered are gone).
QStringList PhoneNotices(const keitai::TForm1 &form);
