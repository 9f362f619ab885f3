/*
 * Starts a phone form for a test and takes over its clock: the home address goes into url.txt, the
 * form is created in that folder, and its poll timer is stopped. PhoneInService builds on that
 * start and waits for the webmail page; PollAnswered makes one tick by hand and waits for the
 * reply. The waits run the event loop, so page loads go on meanwhile.
 */
#include "phonefixture.h"

#include "browserengine.h"
#include "formscale.h"
#include "phonedialog.h"
#include "twebbrowser.h"
#include "webmaillink.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

// Errors is declared ahead of the saved sinks, so it already exists when the lambdas that append
// to it are installed.
TPhoneTestEnvironment::TPhoneTestEnvironment(const QString &name)
    : m_oldSink(SetErrorSink([this](const QString &, const QString &text) { Errors << text; })),
      m_oldNoticeSink(SetNoticeSink([this](const QString &, const QString &text) { Errors << text; })),
      m_oldApi(WinApi())
{
    WinApi().GetComputerName = [name] { return name; };
}

TPhoneTestEnvironment::~TPhoneTestEnvironment()
{
    SetErrorSink(m_oldSink);
    SetNoticeSink(m_oldNoticeSink);
    WinApi() = m_oldApi;
}

std::unique_ptr<keitai::TForm1> StartPhone(const QTemporaryDir &folder, const QString &home, keitai::TSkinSetup skin,
                                           const QString &mailMenuTitle, qreal scale)
{
    QFile url(folder.filePath(QStringLiteral("url.txt")));
    if (!url.open(QIODevice::WriteOnly) || url.write(home.toUtf8() + "\r\n") < 0)
        return nullptr;
    url.close();
    const QString old = QDir::currentPath();
    QDir::setCurrent(folder.path());
    auto form = std::make_unique<keitai::TForm1>(skin, mailMenuTitle);
    if (scale != 1)
        ScaleForm(form.get(), scale);
    form->FormCreate();
    QDir::setCurrent(old);
    form->Timer1->stop();
    return form;
}

std::unique_ptr<keitai::TForm1> PhoneInService(const QTemporaryDir &folder, const QString &home, keitai::TSkinSetup skin)
{
    auto form = StartPhone(folder, home, skin);
    if (form && !QTest::qWaitFor(
                    [&] { return form->WebBrowser2->Engine()->Document().Loaded && form->WebMailLink->InService(); }, 20000))
        form.reset();
    return form;
}

bool PollAnswered(keitai::TForm1 &form)
{
    TBrowserEngine *engine = form.WebBrowser2->Engine();
    // Read before the tick, so that a page loaded because of it has a higher serial than this one.
    const quint64 before = engine->Document().Serial;
    form.Timer1Timer();
    return QTest::qWaitFor(
        [&] {
            return engine->Document().Serial > before && form.WebMailLink->Request() == keitai::TWebMailLink::TRequest::None;
        },
        20000);
}

TPrivateHome::TPrivateHome()
{
    qputenv("HOME", m_dir.path().toLocal8Bit());
    // These take precedence over HOME, so a value inherited from the session would lead files past
    // the temporary folder.
    for (const char *v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qunsetenv(v);
}

QStringList PhoneNotices(const keitai::TForm1 &form)
{
    // A dialog given to deleteLater stays a child of pnlNotice until its deletion event runs;
    // without this flush it would still be listed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList messages;
    for (const TPhoneDialog *d : form.pnlNotice->findChildren<TPhoneDialog *>(Qt::FindDirectChildrenOnly))
        messages << d->Message();
    return messages;
}
