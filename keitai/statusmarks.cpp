// The marks a phone shows in its status bar over the picture: "圏外" in place
// of the antenna bars while the class server is out of reach, an envelope
// while new mail waits to be read, and the clock.
#include "tform1.h"
#include "texts.h"

#include "formscale.h"
#include "timage.h"
#include "tpanel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPixmap>
#include <QTime>
#include <QTimer>

namespace keitai {
namespace {

// The status bar's ink and silver, as its picture draws them.
const QColor Ink(44, 50, 64);
const QColor Silver(214, 218, 226);

// A mark that covers what the picture draws beneath it with the bar's own
// silver: a blank column of the status-bar picture, drawn across the mark,
// so the bar's shading runs on behind the text.
class TBarMark : public QLabel
{
public:
    TBarMark(const QString &text, TImage *bar, QWidget *parent) : QLabel(text, parent), m_bar(bar) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Ten pixels right of the antenna bars, nothing is drawn on the bar.
        constexpr int BlankColumn = 110;
        const bool sharp = devicePixelRatioF() != 1 && !m_bar->SharpPicture().isEmpty();
        if (m_picture.isNull() || m_sharp != sharp) {
            m_picture = sharp ? QPixmap(m_bar->SharpPicture()) : m_bar->pixmap();
            m_sharp = sharp;
        }
        if (!m_picture.isNull()) {
            const qreal sy = qreal(m_picture.height()) / m_bar->height();
            // The blank column lies at its place in the full-size bar.
            const qreal sx = qreal(m_picture.width()) * FormScale(this) / m_bar->width();
            const QRectF column(BlankColumn * sx, (y() - m_bar->y()) * sy, sx, height() * sy);
            QPainter(this).drawPixmap(QRectF(rect()), m_picture, column);
        }
        QLabel::paintEvent(event);
    }

private:
    TImage *m_bar;
    QPixmap m_picture;
    bool m_sharp = false;
};

QPixmap Envelope(QSize size, qreal scale)
{
    QPixmap pixmap(size * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(1.5, 3.5, size.width() - 3, size.height() - 7);
    p.setPen(QPen(Ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawRoundedRect(body, 1.5, 1.5);
    p.drawPolyline(QPolygonF{body.topLeft(), QPointF(body.center().x(), body.center().y() + 1), body.topRight()});
    return pixmap;
}

} // namespace

void TForm1::CreateStatusMarks()
{
    // The antenna bars stand 22 to 58 pixels into the status-bar picture,
    // the battery from 228; the envelope goes between them.
    lblSignal = new TBarMark(text::signalOut(), Image2, this);
    lblSignal->setObjectName(QStringLiteral("lblSignal"));
    lblSignal->setGeometry(Image2->x() + 21, Image2->y() + 5, 38, 28);
    lblSignal->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(15);
    font.setBold(true);
    lblSignal->setFont(font);
    QPalette palette = lblSignal->palette();
    palette.setColor(QPalette::WindowText, Ink);
    lblSignal->setPalette(palette);
    lblSignal->setAccessibleName(text::signalName());
    lblSignal->setAccessibleDescription(text::signalDescription());
    lblSignal->hide();

    lblNewMail = new QLabel(this);
    lblNewMail->setObjectName(QStringLiteral("lblNewMail"));
    lblNewMail->setGeometry(Image2->x() + 70, Image2->y() + 8, 30, 22);
    lblNewMail->setAlignment(Qt::AlignCenter);
    // Drawn for the screen it shows on, so that it stays sharp when scaled.
    lblNewMail->setPixmap(Envelope(QSize(28, 22), devicePixelRatioF() > 1 ? 2.0 : 1.0));
    lblNewMail->setAccessibleName(text::newMailName());
    lblNewMail->setAccessibleDescription(text::newMailDescription());
    lblNewMail->hide();

    // Where a phone shows its "未送信" mark: beside the envelope.
    lblUnsent = new QLabel(text::unsentBadge(), this);
    lblUnsent->setObjectName(QStringLiteral("lblUnsent"));
    lblUnsent->setGeometry(Image2->x() + 104, Image2->y() + 8, 50, 22);
    lblUnsent->setAlignment(Qt::AlignCenter);
    QFont small(font);
    small.setPixelSize(12);
    lblUnsent->setFont(small);
    QPalette marked = palette;
    marked.setColor(QPalette::Window, Ink);
    marked.setColor(QPalette::WindowText, QColor(214, 218, 226)); // the bar's silver, on ink
    lblUnsent->setPalette(marked);
    lblUnsent->setAutoFillBackground(true);
    lblUnsent->setAccessibleName(text::unsentName());
    lblUnsent->setAccessibleDescription(text::unsentDescription());
    lblUnsent->hide();

    // Over the foot of the body, on the mail panel, shown only in the composer.
    lblLostChars = new QLabel(pnlMail);
    lblLostChars->setObjectName(QStringLiteral("lblLostChars"));
    lblLostChars->setGeometry(txtNewBody->x(), txtNewBody->y() + txtNewBody->height() - 20, txtNewBody->width(), 20);
    QFont note(font);
    note.setPixelSize(11);
    lblLostChars->setFont(note);
    QPalette warn = lblLostChars->palette();
    warn.setColor(QPalette::Window, QColor(255, 244, 200));
    warn.setColor(QPalette::WindowText, QColor(160, 0, 0));
    lblLostChars->setPalette(warn);
    lblLostChars->setAutoFillBackground(true);
    lblLostChars->setAccessibleName(text::lostCharsName());
    lblLostChars->hide();

    pnlNotice = new QWidget(this);
    pnlNotice->setObjectName(QStringLiteral("pnlNotice"));
    pnlNotice->hide();

    // The clock, H:MM, left of the battery; it changes on the minute.
    lblClock = new QLabel(this);
    lblClock->setObjectName(QStringLiteral("lblClock"));
    lblClock->setGeometry(Image2->x() + 160, Image2->y() + 5, 62, 28);
    lblClock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblClock->setFont(font);
    lblClock->setPalette(palette);
    lblClock->setAccessibleName(text::clockName());
    auto *minute = new QTimer(this);
    minute->setSingleShot(true);
    minute->setTimerType(Qt::PreciseTimer);
    const auto tick = [this, minute] {
        const QTime now = QTime::currentTime();
        lblClock->setText(now.toString(QStringLiteral("H:mm")));
        // A little after the next minute begins.
        minute->start(60000 - now.msecsSinceStartOfDay() % 60000 + 20);
    };
    connect(minute, &QTimer::timeout, this, tick);
    tick();
}

} // namespace keitai
