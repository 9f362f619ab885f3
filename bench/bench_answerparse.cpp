// How fast the phone turns a webmail answer into mail: answers of 0, 100,
// 1000 and 2001 records, parsed as the phone parses them (the code-page
// round trip, then the cut), the cut alone, and beside them a plain scan of
// the same text for the three markers, which no parse can beat. Medians.
#include "ansistring.h"
#include "answerparse.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace keitai;

namespace {

QString Answer(int records)
{
    QString text;
    for (int pc = 1; pc <= 40; ++pc)
        text += QStringLiteral("PC%1#c#").arg(pc, 2, 10, QLatin1Char('0'));
    text += u"#WebMailNameEnd#"_qs;
    for (int i = 0; i < records; ++i) {
        text += QStringLiteral("PC%1#c#2026/12/21 10:%2:%3#c#").arg(i % 40 + 1, 2, 10, QLatin1Char('0'))
                    .arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        text += QStringLiteral("明日の持ち物について %1#c#").arg(i);
        text += u"こんにちは。明日の授業では教科書とノートを持ってきてください。\n"
                "詳しくは http://192.168.1.10/lesson/index.php を見てください。\n"
                "よろしくお願いします。#s#"_qs;
    }
    return text + u"\n送信 受信"_qs;
}

qsizetype ScanMarkers(QStringView text)
{
    qsizetype hits = 0;
    for (QStringView marker : {QStringView(u"#c#"), QStringView(u"#s#"), QStringView(u"#WebMailNameEnd#")})
        for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at + 1))
            ++hits;
    return hits;
}

template <class F>
double MedianMicros(int runs, F &&f)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    std::printf("%-8s %10s %12s %12s %10s %10s %10s %10s\n", "records", "chars", "parse us", "records/s",
                "MB/s", "cut us", "scan us", "parse/scan");
    for (int records : {0, 100, 1000, 2001}) {
        const QString text = Answer(records);
        const int runs = records >= 1000 ? 21 : 101;
        qsizetype sink = 0;
        const double parse = MedianMicros(runs, [&] {
            const TWebMailAnswer a = ParseWebMailAnswer(AnsiRoundTrip(text));
            sink += a.Mails.size();
        });
        const double cut = MedianMicros(runs, [&] { sink += ParseWebMailAnswer(text).Mails.size(); });
        const double scan = MedianMicros(runs, [&] { sink += ScanMarkers(text); });
        const double mb = double(text.size()) * 2 / 1e6; // UTF-16 bytes
        std::printf("%-8d %10lld %12.1f %12.0f %10.1f %10.1f %10.1f %10.1f\n", records, (long long)text.size(),
                    parse, records ? records / (parse / 1e6) : 0.0, mb / (parse / 1e6), cut, scan, parse / scan);
        if (sink < 0)
            return 1;
    }
    return 0;
}
