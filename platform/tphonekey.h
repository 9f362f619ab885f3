#pragma once
// A key of the phone: a push button that lies flat over the key the skin
// picture draws, caption and all. It paints only what the picture cannot:
// a light sheen while the pointer is over it and a sunken shade while it is
// held down, both within the key's rounded outline. It never draws a focus
// frame. Its caption stays its text, for the handlers and assistive tools.
#include <QPushButton>

class TPhoneKey : public QPushButton
{
    Q_OBJECT
    // Corner radius of the key as the picture draws it, in pixels.
    Q_PROPERTY(int KeyRadius READ KeyRadius WRITE SetKeyRadius)

public:
    explicit TPhoneKey(QWidget *parent = nullptr);

    int KeyRadius() const { return m_radius; }
    void SetKeyRadius(int radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius = 8;
};
