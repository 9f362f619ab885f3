// A pupil's day on one phone, compressed: the phone's own timed poll ticked
// back to back against the webmail page of bench/phoneday, which measures the
// process tree between the polls. After the answers of the polls named on the
// command line the program prints "at N" and waits for a line on its input,
// so that the measuring is done while the phone stands still, as between two
// of the 20 s ticks of a real day.
#include "kurivoapp.h"
#include "phonefixture.h"
#include "skins.h"
#include "tform1.h"
#include "twebbrowser.h"
#include "webengine.h"
#include "webmaillink.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <set>
#include <string>

using namespace keitai;

int main(int argc, char **argv)
{
    PrepareProcess();
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_phoneday HOME-URL POLLS [CHECKPOINT...]\n");
        return 2;
    }
    const QString home = QString::fromLocal8Bit(argv[1]);
    const int polls = QString::fromLocal8Bit(argv[2]).toInt();
    std::set<int> checkpoints;
    for (int i = 3; i < argc; ++i)
        checkpoints.insert(QString::fromLocal8Bit(argv[i]).toInt());
    TPhoneTestEnvironment environment(QStringLiteral("PC01"));
    QTemporaryDir folder;
    auto form = StartPhone(folder, home, SetupTallSkin);
    if (!form) {
        std::fprintf(stderr, "no url.txt\n");
        return 1;
    }
    form->show();
    TBrowserEngine *engine = form->WebBrowser2->Engine();
    if (!QTest::qWaitFor([&] { return engine->Document().Loaded && form->WebMailLink->InService(); }, 30000)) {
        std::fprintf(stderr, "the webmail page did not answer\n");
        return 1;
    }
    for (int n = 1; n <= polls; ++n) {
        const quint64 before = engine->Document().Serial;
        // The timer's own slot: the tick a real day makes every 20 s.
        form->Timer1Timer();
        if (!QTest::qWaitFor([&] {
                return engine->Document().Serial > before
                       && form->WebMailLink->Request() == TWebMailLink::TRequest::None;
            }, 20000)) {
            std::fprintf(stderr, "poll %d not answered\n", n);
            return 1;
        }
        if (checkpoints.count(n)) {
            std::printf("at %d\n", n);
            std::fflush(stdout);
            std::string line;
            if (!std::getline(std::cin, line))
                return 0;
        }
    }
    std::printf("done %d\n", polls);
    std::fflush(stdout);
    return environment.Errors.isEmpty() ? 0 : 3;
}
