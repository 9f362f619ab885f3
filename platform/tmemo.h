#pragma once
// A multi-line edit on the phone's screen that shows whole lines only. The
// memo has no scroll bar; where its text goes on below the last line that
// fits, the part of a line that would be cut off is left blank and a small
// arrow at the bottom says that more follows (a press on the arrow, the
// wheel or the caret keys scroll on).
#include <QPlainTextEdit>

class TMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TMemo(QWidget *parent = nullptr);

    // Bottom of the last line shown whole, in viewport pixels.
    int WholeLinesBottom() const;
    // The text goes on below what is shown.
    bool MoreBelow() const;
    // Where the "more" arrow is drawn when MoreBelow(), in viewport pixels.
    QRect MoreCue() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Lines {
        int wholeBottom = 0;
        bool cut = false;  // a line lies partly below the viewport, or lines follow unseen
    };
    Lines Measure() const;
};
