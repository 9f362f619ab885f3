#include "formscale.h"

#include "timage.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QWebEngineView>
#include <QWidget>

#include <cmath>

namespace {

const char ScaleProperty[] = "kurivoFormScale";
// Set on each widget whose style sheet and layout have been scaled.
const char DoneProperty[] = "kurivoScaled";

// Edges rather than sizes are scaled, so that controls that touch at full
// size still touch, and none grows a pixel gap against its neighbour.
int Edge(qreal v, qreal s)
{
    return int(std::lround(v * s));
}

QRect ScaledRect(const QRect &r, qreal s)
{
    const int left = Edge(r.x(), s), top = Edge(r.y(), s);
    return QRect(left, top, Edge(r.x() + r.width(), s) - left, Edge(r.y() + r.height(), s) - top);
}

QString ScaledStyleSheet(const QString &sheet, qreal s)
{
    static const QRegularExpression px(QStringLiteral(R"((\d+(?:\.\d+)?)px)"));
    QString out;
    qsizetype last = 0;
    for (QRegularExpressionMatchIterator it = px.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(sheet).mid(last, m.capturedStart() - last);
        const qreal v = m.captured(1).toDouble();
        // A hair line stays one pixel wide.
        out += QString::number(v > 0 ? std::max(1, Edge(v, s)) : 0) + QLatin1String("px");
        last = m.capturedEnd();
    }
    out += QStringView(sheet).mid(last);
    return out;
}

void ScaleLayout(QLayout *layout, qreal s)
{
    if (!layout)
        return;
    const QMargins m = layout->contentsMargins();
    layout->setContentsMargins(Edge(m.left(), s), Edge(m.top(), s), Edge(m.right(), s), Edge(m.bottom(), s));
    if (layout->spacing() > 0)
        layout->setSpacing(Edge(layout->spacing(), s));
    for (int i = 0; i < layout->count(); ++i)
        ScaleLayout(layout->itemAt(i)->layout(), s);
}

// What a widget's code gives in constant pixels besides its place: its
// style sheet, its layout's margins and spacing, a label's margin, and for
// the form's own controls their size limits (those Qt makes later, such as
// a drop-down's list, size themselves from the scaled fonts).
void ScaleLook(QWidget *w, qreal s, bool limits)
{
    if (w->property(DoneProperty).toBool())
        return;
    w->setProperty(DoneProperty, true);
    if (!w->styleSheet().isEmpty())
        w->setStyleSheet(ScaledStyleSheet(w->styleSheet(), s));
    ScaleLayout(w->layout(), s);
    if (auto *label = qobject_cast<QLabel *>(w); label && label->margin() > 0)
        label->setMargin(Edge(label->margin(), s));
    if (limits && !w->isWindow()) {
        const QSize min = w->minimumSize(), max = w->maximumSize();
        if (!min.isNull())
            w->setMinimumSize(Edge(min.width(), s), Edge(min.height(), s));
        if (max.width() < QWIDGETSIZE_MAX || max.height() < QWIDGETSIZE_MAX)
            w->setMaximumSize(max.width() < QWIDGETSIZE_MAX ? Edge(max.width(), s) : QWIDGETSIZE_MAX,
                              max.height() < QWIDGETSIZE_MAX ? Edge(max.height(), s) : QWIDGETSIZE_MAX);
    }
}

// A widget placed by its parent's own code or layout, not by ours: the
// parent puts it where it belongs when the parent is resized.
bool PlacedByParent(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (!parent)
        return true;
    if (parent->layout() && parent->layout()->indexOf(const_cast<QWidget *>(w)) >= 0)
        return true;
    return qobject_cast<const QAbstractScrollArea *>(parent) || qobject_cast<const QComboBox *>(parent)
           || qobject_cast<const QWebEngineView *>(parent);
}

// Follows the form's widgets as they are made: each one made later is
// watched, and its look scaled just before it is first shown.
class TScaleWatch : public QObject
{
public:
    TScaleWatch(QWidget *form, qreal scale) : QObject(form), m_scale(scale) {}

    void Watch(QWidget *w) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType())
                Watch(static_cast<QWidget *>(child));
        } else if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            ScaleLook(static_cast<QWidget *>(watched), m_scale, false);
        }
        return false;
    }

private:
    qreal m_scale;
};

// The pages at the phone's scale. The engine may set a page's zoom back as
// a new site loads, so it is set again whenever a page has come.
void ZoomView(QWebEngineView *view, qreal s)
{
    const auto apply = [view, s] {
        if (!qFuzzyCompare(view->zoomFactor(), s))
            view->setZoomFactor(s);
    };
    apply();
    QObject::connect(view, &QWebEngineView::urlChanged, view, apply);
    QObject::connect(view, &QWebEngineView::loadFinished, view, apply);
}

} // namespace

void ScaleForm(QWidget *form, qreal s)
{
    if (!form || !(s > 0) || qFuzzyCompare(s, 1) || form->property(ScaleProperty).isValid())
        return;
    form->setProperty(ScaleProperty, s);
    const QList<QWidget *> all = form->findChildren<QWidget *>();

    // Fonts first, all read before any is set: a font set on a panel would
    // otherwise reach its controls and be scaled there a second time.
    QList<QPair<QWidget *, QFont>> fonts{{form, form->font()}};
    for (QWidget *w : all)
        if (w->testAttribute(Qt::WA_SetFont))
            fonts.append({w, w->font()});
    for (auto &[w, f] : fonts) {
        if (f.pixelSize() > 0)
            f.setPixelSize(std::max(1, Edge(f.pixelSize(), s)));
        else if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * s);
        w->setFont(f);
    }

    // Places: all read first too, as a resized parent may move its children.
    QList<QPair<QWidget *, QRect>> places;
    for (QWidget *w : all)
        if (!w->isWindow() && !PlacedByParent(w))
            places.append({w, w->geometry()});
    for (const auto &[w, r] : places)
        w->setGeometry(ScaledRect(r, s));

    for (QWidget *w : all) {
        ScaleLook(w, s, true);
        if (auto *image = qobject_cast<TImage *>(w)) {
            image->SetScale(s);
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            const QPixmap pm = label->pixmap();
            if (!pm.isNull()) {
                QPixmap small = pm.scaled(pm.size() * s, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                small.setDevicePixelRatio(pm.devicePixelRatio());
                label->setPixmap(small);
            }
        }
        if (auto *view = qobject_cast<QWebEngineView *>(w))
            ZoomView(view, s);
        // The text's own margin inside the frame, so that lines wrap where
        // they would at full size.
        if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
            edit->document()->setDocumentMargin(edit->document()->documentMargin() * s);
    }
    ScaleLook(form, s, true);

    const QSize size = ScaledRect(QRect(QPoint(0, 0), form->size()), s).size();
    if (form->minimumSize() == form->maximumSize())
        form->setFixedSize(size);
    else
        form->resize(size);

    auto *watch = new TScaleWatch(form, s);
    watch->Watch(form);
    for (QWidget *w : all)
        watch->Watch(w);
}

qreal FormScale(const QWidget *w)
{
    const QVariant v = w ? w->window()->property(ScaleProperty) : QVariant();
    return v.isValid() ? v.toReal() : 1;
}

int Scaled(const QWidget *w, int length)
{
    return Edge(length, FormScale(w));
}

QPoint Scaled(const QWidget *w, QPoint p)
{
    const qreal s = FormScale(w);
    return QPoint(Edge(p.x(), s), Edge(p.y(), s));
}

QRect Scaled(const QWidget *w, const QRect &r)
{
    return ScaledRect(r, FormScale(w));
}
