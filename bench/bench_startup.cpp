// Start-up figures of one phone: the time from the process's start to the
// home page's first completed load, and the peak memory of the whole process
// tree (the program and the web engine's helper processes) over the seconds
// after it. One run per process, so every run is a cold start of the program;
// bench/startup runs it several times and prints medians.
//   bench_startup tall|compact   (reads url.txt from the working folder)
#include "errors.h"
#include "kurivoapp.h"
#include "skins.h"
#include "tform1.h"
#include "twebbrowser.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace keitai;

namespace {

// Seconds since the process started, from /proc (clock-tick resolution).
double ProcessAge()
{
    QFile stat(QStringLiteral("/proc/self/stat")), uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = stat.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    const double started = fields.value(19).toDouble() / double(sysconf(_SC_CLK_TCK));
    return uptime.readAll().split(' ').value(0).toDouble() - started;
}

QList<int> Tree(int pid)
{
    QList<int> all{pid};
    for (int i = 0; i < all.size(); ++i) {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(all[i]));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task + QStringLiteral("/children")));
            if (children.open(QIODevice::ReadOnly))
                for (const QByteArray &c : children.readAll().split(' '))
                    if (c.toInt() > 0)
                        all << c.toInt();
        }
    }
    return all;
}

// Resident and proportional set sizes summed over the tree, in KiB.
QPair<qint64, qint64> TreeMemory()
{
    qint64 rss = 0, pss = 0;
    for (int pid : Tree(getpid())) {
        QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> p = line.simplified().split(' ');
            if (p.size() >= 2 && p[0] == "Rss:")
                rss += p[1].toLongLong();
            else if (p.size() >= 2 && p[0] == "Pss:")
                pss += p[1].toLongLong();
        }
    }
    return {rss, pss};
}

} // namespace

int main(int argc, char **argv)
{
    const double ageAtMain = ProcessAge();
    QElapsedTimer clock;
    clock.start();
    const bool compact = argc > 1 && QByteArray(argv[1]) == "compact";
    PrepareProcess();
    QApplication app(argc, argv);
    SetApplicationTitle(AppTitle);
    TForm1 form(compact ? SetupCompactSkin : SetupTallSkin, QStringLiteral("メール "));

    double firstLoad = -1;
    qint64 peakRss = 0, peakPss = 0;
    QObject::connect(form.WebBrowser1, &TWebBrowser::NavigateComplete2, &app, [&] {
        if (firstLoad >= 0)
            return;
        firstLoad = ageAtMain + clock.nsecsElapsed() / 1e9;
        auto *sampler = new QTimer(&app);
        QObject::connect(sampler, &QTimer::timeout, &app, [&] {
            const auto [rss, pss] = TreeMemory();
            peakRss = qMax(peakRss, rss);
            peakPss = qMax(peakPss, pss);
        });
        sampler->start(100);
        QTimer::singleShot(4000, &app, &QApplication::quit);
    });
    QTimer::singleShot(60000, &app, &QApplication::quit);
    Guarded([&] { form.FormCreate(); });
    form.show();
    app.exec();
    std::printf("first-load-s %.3f peak-rss-mib %.0f peak-pss-mib %.0f\n", firstLoad, peakRss / 1024.0,
                peakPss / 1024.0);
    return firstLoad >= 0 ? 0 : 1;
}
