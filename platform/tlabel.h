#pragma once
// A caption that keeps the size its layout gives. A label with a click
// handler acts as a button; one without lets presses through to what lies
// beneath, as a label is no window of its own.
#include <QLabel>

class TLabel : public QLabel
{
    Q_OBJECT
    // Background colour by name; empty: the parent's colour shows through.
    Q_PROPERTY(QString Color READ Color WRITE SetColor)
    // Text colour by name; empty: the window-text colour.
    Q_PROPERTY(QString FontColor READ FontColor WRITE SetFontColor)

public:
    explicit TLabel(QWidget *parent = nullptr);

    QString Color() const { return m_color; }
    void SetColor(const QString &name);
    QString FontColor() const { return m_fontColor; }
    void SetFontColor(const QString &name);

    // The whole font (face, size, style and colour) of another label.
    void AssignFont(const TLabel &other);

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool HasClickHandler() const;

    QString m_color;
    QString m_fontColor;
};
