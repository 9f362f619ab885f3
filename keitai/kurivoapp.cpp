#include "kurivoapp.h"

#include "errors.h"
#include "formscale.h"
#include "phonepage.h"
#include "windowscale.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>

#include <unistd.h>

namespace keitai {
namespace {

// The last guard: no exception may leave an event handler into the loop.
class TApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        bool handled = false;
        Guarded([&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

void AppendChromiumFlag(const char *flag)
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains(flag))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += flag;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

bool HasGpuDevice()
{
    return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*"), QStringLiteral("card*")},
                                                      QDir::System).isEmpty()
           || QFile::exists(QStringLiteral("/dev/nvidia0"));
}

} // namespace

void PrepareProcess()
{
    if (::geteuid() == 0)
        AppendChromiumFlag("--no-sandbox");
    // Nothing on disk: no shader caches of Qt's scene graph, of Mesa or of
    // the engine's GPU process, which would otherwise go under ~/.cache.
    qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
    qputenv("QSG_RHI_DISABLE_DISK_CACHE", "1");
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    qputenv("MESA_GLSL_CACHE_DISABLE", "true");
    qputenv("__GL_SHADER_DISK_CACHE", "0");
    AppendChromiumFlag("--disable-gpu-shader-disk-cache");
    // A phone's page makes no sound on the PC: without an audio output the
    // engine never starts the sound server's client, which keeps its cookie
    // and runtime notes under ~/.config/pulse.
    AppendChromiumFlag("--disable-audio-output");
    // A page's script heap has a phone's bound. Under the engine's own
    // limit, which grows with the PC's memory, the garbage of a page that
    // adds and removes frames without end is collected so late that the
    // page takes hundreds of megabytes a minute; with a set limit it is
    // collected as it comes. A page that truly needs more ends as a
    // crashed page. A setting of the user's wins.
    if (!qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--js-flags"))
        AppendChromiumFlag("--js-flags=--max-old-space-size=512");
    // V8's memory reducer is left on: it is what collects the garbage of the
    // webmail answers once the mail link loads that page afresh.
    // Each browser keeps a renderer process of its own, although both pages
    // come from one site: in a shared one (--process-per-site) a dialog of
    // the home page would hold up the webmail page, and the mail with it.
    //
    // Without a GPU device OpenGL can only be a software rasterizer. Qt
    // Quick's own software renderer then draws the web views for less
    // start-up time, memory and CPU, and with OpenGL left out of the X
    // connection the rasterizer is not even loaded. A setting of the user's
    // wins.
    if (!HasGpuDevice()) {
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
        if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    RegisterPhoneSchemes();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

int RunKurivo(int argc, char **argv, TSkinSetup setupSkin, const QString &mailMenuTitle,
              const char *programName)
{
    PrepareProcess();
    const std::optional<qreal> fixed = ChooseWindowScale(argc, argv);
    TApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(programName));
    QApplication::setApplicationDisplayName(AppTitle);
    QApplication::setDesktopFileName(QString::fromLatin1(programName));
    SetApplicationTitle(AppTitle);
    KeepUrlsOnThePhone();

    TForm1 form(setupSkin, mailMenuTitle);
    // The whole phone within the screen's free area (without panels and
    // docks), unless a scale was fixed by hand.
    qreal scale = 1;
    if (fixed)
        scale = *fixed;
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        scale = FitScale(form.size(), screen->availableGeometry().size());
    ScaleForm(&form, scale);
    // The task bar shows the application title alone.
    form.setWindowTitle(AppTitle);
    QApplication::setWindowIcon(form.windowIcon());
    Guarded([&] { form.FormCreate(); });
    form.show();
    return app.exec();
}

} // namespace keitai
