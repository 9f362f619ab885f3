// The floor the phone is measured against: the smallest Qt WebEngine program
// that shows one page, in a view of the phone's screen size (281 x 393), on
// an off-the-record profile set up as the phone's is. Whatever a phone costs
// beyond this is the phone's own doing.
//   bench_floor <address>
#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <unistd.h>

int main(int argc, char **argv)
{
    // The web engine's sandbox cannot start as root; the phone drops it there too.
    if (::geteuid() == 0 && !qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --no-sandbox");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;

    QWebEngineProfile profile; // no storage name: off the record
    profile.setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile.setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile.setSpellCheckEnabled(false);

    QWebEngineView view;
    view.setPage(new QWebEnginePage(&profile, &view));
    view.setContextMenuPolicy(Qt::NoContextMenu);
    view.resize(281, 393);
    view.load(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
    view.show();
    const int result = app.exec();
    delete view.page(); // before the profile it uses
    return result;
}
