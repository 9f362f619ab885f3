#pragma once
// A picture laid on the form, drawn from its top-left corner. Stretched, it
// fills the control. Transparent, the colour of its bottom-left pixel is
// left unpainted, so the form's own surface shows there. It is not a window:
// presses fall through to the form beneath. On a scaled screen (enlarged or
// reduced) it paints a sharper picture of twice the resolution where one is
// given (SharpPicture, a file or resource path), keeping the plain picture's
// place, size and see-through region, so the window keeps its outline.
// On a reduced form (SetScale) it paints that picture at the scale, and its
// see-through region is the plain picture's, reduced likewise.
#include <QImage>
#include <QLabel>
#include <QRegion>

class TImage : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(QString SharpPicture READ SharpPicture WRITE SetSharpPicture)

public:
    explicit TImage(QWidget *parent = nullptr);

    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);
    QString SharpPicture() const { return m_sharpPath; }
    void SetSharpPicture(const QString &path);
    // The form's scale; the control's own size is the form's to scale.
    void SetScale(qreal scale);
    qreal Scale() const { return m_scale; }

    // The picture's pixels as loaded; null until a pixmap is set.
    QImage Picture() const;
    // The part of the control that the picture paints, in control coordinates.
    QRegion PaintedRegion() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The sharp picture made ready for one device pixel ratio and size.
    QPixmap SharpPixmap(qreal dpr, QSize logicalSize) const;
    // The painted region, two pixels wider all round: what the sharp picture
    // paints on a scaled screen.
    QRegion GrownRegion() const;

    // The picture's size on the control at the form's scale.
    QSize ScaledPictureSize() const;

    bool m_transparent = false;
    qreal m_scale = 1;
    QString m_sharpPath;
    mutable QImage m_sharp;
    mutable QPixmap m_sharpCache;
    mutable qreal m_sharpCacheDpr = 0;
    mutable QSize m_sharpCacheSize;
    mutable QRegion m_region;
    mutable qint64 m_regionKey = -1;
    mutable QRegion m_grown;
    mutable qint64 m_grownKey = -1;
};
