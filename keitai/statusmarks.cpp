// The marks a phone shows in its status bar over the picture: "圏外" in place
// of the antenna bars while the class server is out of reach, and an
// envelope while new mail waits to be read.
#include "tform1.h"

#include "timage.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace keitai {
namespace {

// The status bar's ink and silver, as its picture draws them.
const QColor Ink(44, 50, 64);
const QColor Silver(214, 218, 226);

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
    lblSignal = new QLabel(QStringLiteral("圏外"), this);
    lblSignal->setObjectName(QStringLiteral("lblSignal"));
    lblSignal->setGeometry(Image2->x() + 21, Image2->y() + 5, 38, 28);
    lblSignal->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(15);
    font.setBold(true);
    lblSignal->setFont(font);
    QPalette palette = lblSignal->palette();
    palette.setColor(QPalette::Window, Silver);
    palette.setColor(QPalette::WindowText, Ink);
    lblSignal->setPalette(palette);
    lblSignal->setAutoFillBackground(true);
    lblSignal->setAccessibleName(QStringLiteral("電波"));
    lblSignal->setAccessibleDescription(QStringLiteral("クラスのサーバーにつながっていません"));
    lblSignal->hide();

    lblNewMail = new QLabel(this);
    lblNewMail->setObjectName(QStringLiteral("lblNewMail"));
    lblNewMail->setGeometry(Image2->x() + 70, Image2->y() + 8, 30, 22);
    lblNewMail->setAlignment(Qt::AlignCenter);
    // Drawn for the screen it shows on, so that it stays sharp when scaled.
    lblNewMail->setPixmap(Envelope(QSize(28, 22), devicePixelRatioF() > 1 ? 2.0 : 1.0));
    lblNewMail->setAccessibleName(QStringLiteral("新着メール"));
    lblNewMail->setAccessibleDescription(QStringLiteral("まだ読んでいないメールがあります"));
    lblNewMail->hide();

    // Where a phone shows its "未送信" mark: beside the envelope.
    lblUnsent = new QLabel(QStringLiteral("未送信"), this);
    lblUnsent->setObjectName(QStringLiteral("lblUnsent"));
    lblUnsent->setGeometry(Image2->x() + 104, Image2->y() + 8, 50, 22);
    lblUnsent->setAlignment(Qt::AlignCenter);
    QFont small(font);
    small.setPixelSize(12);
    lblUnsent->setFont(small);
    QPalette marked = palette;
    marked.setColor(QPalette::Window, Ink);
    marked.setColor(QPalette::WindowText, Silver);
    lblUnsent->setPalette(marked);
    lblUnsent->setAutoFillBackground(true);
    lblUnsent->setAccessibleName(QStringLiteral("未送信"));
    lblUnsent->setAccessibleDescription(QStringLiteral("まだ送れていないメールがあります"));
    lblUnsent->hide();

    pnlNotice = new QWidget(this);
    pnlNotice->setObjectName(QStringLiteral("pnlNotice"));
    pnlNotice->hide();
}

} // namespace keitai
