#include "phonefixture.h"

#include "formscale.h"
#include "phonedialog.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QTimer>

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

QStringList PhoneNotices(const keitai::TForm1 &form)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList messages;
    for (const TPhoneDialog *d : form.pnlNotice->findChildren<TPhoneDialog *>(Qt::FindDirectChildrenOnly))
        messages << d->Message();
    return messages;
}
