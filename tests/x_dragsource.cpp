// Another program of the desktop that drags a file: a small window at the
// given place that starts a drag of the file's address and name when pressed.
//   x_dragsource <x> <y> <file>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

class TDragSource : public QWidget
{
public:
    explicit TDragSource(QString file) : m_file(std::move(file)) {}

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(m_file)});
        data->setText(m_file);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    }

private:
    QString m_file;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 4)
        return 2;
    TDragSource source{QString::fromLocal8Bit(argv[3])};
    source.setWindowFlag(Qt::FramelessWindowHint);
    source.setGeometry(QString::fromLatin1(argv[1]).toInt(), QString::fromLatin1(argv[2]).toInt(), 120, 120);
    source.show();
    return app.exec();
}
