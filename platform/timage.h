#pragma once
// A picture laid on the form, drawn from its top-left corner. Stretched, it
// fills the control. Transparent, the colour of its bottom-left pixel is
// left unpainted, so the form's own surface shows there. It is not a window:
// presses fall through to the form beneath.
#include <QImage>
#include <QLabel>
#include <QRegion>

class TImage : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

public:
    explicit TImage(QWidget *parent = nullptr);

    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);

    // The picture's pixels as loaded; null until a pixmap is set.
    QImage Picture() const;
    // The part of the control that the picture paints, in control coordinates.
    QRegion PaintedRegion() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_transparent = false;
    mutable QRegion m_region;
    mutable qint64 m_regionKey = -1;
};
