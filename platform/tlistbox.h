#pragma once
// A list whose pick is a change of selection by the user: a click on an
// entry, or an arrow key. Selecting from code (SetItemIndex) is no pick.
#include <QListWidget>

class TListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit TListBox(QWidget *parent = nullptr);

    // The selected position, -1 when no entry is selected.
    int ItemIndex() const;
    void SetItemIndex(int index);

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
