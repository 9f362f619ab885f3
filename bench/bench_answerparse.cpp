// How fast the phone turns a webmail answer into mail: answers of 0, 100,
// 1000 and 2001 records, parsed as the phone parses them (the code-page
// round trip, then the cut), the round trip and the cut alone, and beside
// them a plain scan of the same text for the three markers. The four are
// timed in turn within each run, so a busy moment of the machine falls on all
// of them; the figures are medians over the runs, parse/scan the median of
// the runs' ratios.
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
double Micros(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1000.0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    // The round trip's table is made on first use, once per process.
    const double table = Micros([] { (void)AnsiRoundTrip(u"表"_qs); });
    std::printf("round-trip table made in %.0f us on first use\n\n", table);

    std::printf("%-8s %10s %12s %12s %10s %10s %10s %10s %10s\n", "records", "chars", "parse us", "records/s",
                "MB/s", "trip us", "cut us", "scan us", "parse/scan");
    for (int records : {0, 100, 1000, 2001}) {
        const QString text = Answer(records);
        const int runs = records >= 1000 ? 31 : 101;
        qsizetype sink = 0;
        std::vector<double> parse, trip, cut, scan, ratio;
        for (int r = 0; r < runs; ++r) {
            parse.push_back(Micros([&] { sink += ParseWebMailAnswer(AnsiRoundTrip(text)).Mails.size(); }));
            trip.push_back(Micros([&] { sink += AnsiRoundTrip(text).size(); }));
            cut.push_back(Micros([&] { sink += ParseWebMailAnswer(text).Mails.size(); }));
            scan.push_back(Micros([&] { sink += ScanMarkers(text); }));
            ratio.push_back(parse.back() / scan.back());
        }
        const double p = Median(parse);
        const double mb = double(text.size()) * 2 / 1e6; // UTF-16 bytes
        std::printf("%-8d %10lld %12.1f %12.0f %10.1f %10.1f %10.1f %10.1f %10.2f\n", records,
                    (long long)text.size(), p, records ? records / (p / 1e6) : 0.0, mb / (p / 1e6),
                    Median(trip), Median(cut), Median(scan), Median(ratio));
        if (sink < 0)
            return 1;
    }
    return 0;
}
