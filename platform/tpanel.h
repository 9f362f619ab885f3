#pragma once
// A raised panel with a one-pixel bevel. It is a window of its own: a press
// on it, or on a label lying on it, is an ordinary click and never drags the
// phone.
#include <QFrame>

class TPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString Color READ Color WRITE SetColor)

public:
    explicit TPanel(QWidget *parent = nullptr);

    QString Color() const { return m_color; }
    void SetColor(const QString &name);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_color;
};
