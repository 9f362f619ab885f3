#pragma once
// A list whose pick is a change of selection by the user: a click on an
// entry, or an arrow key. Selecting from code (SetItemIndex) is no pick.
// As a phone's list it shows whole rows only, at any size and font: the rows
// share the list's height evenly, and it scrolls by whole rows. In place of
// a desktop scroll bar a thin bar along its right edge shows where the rows
// on display stand among all of them.
#include <QListWidget>

class TListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit TListBox(QWidget *parent = nullptr);

    // The selected position, -1 when no entry is selected.
    int ItemIndex() const;
    void SetItemIndex(int index);
    // The height of every row, and how many rows the list shows at once.
    int RowHeight() const { return m_rowHeight; }
    int RowsShown() const { return m_rows; }
    // Where the phone's scroll bar stands, in viewport pixels (empty when
    // every row is on display).
    QRect ScrollTrack() const;
    QRect ScrollThumb() const;

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void FitRows();

    int m_rowHeight = 0;
    int m_rows = 1;
};
