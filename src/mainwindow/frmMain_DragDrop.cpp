// Reordering the shown day by dragging one task with the mouse.
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include "mainwindow/DayListModel.h"
#include "mainwindow/frmMain.h"
#include "notes/NotesPanel.h"
#include "store/DayListOps.h"
#include "commands/TaskCommands.h"
#include "store/TaskDatabase.h"
#include "widgets/WindowServices.h"

namespace tivomar {

namespace {

const QString TaskMimeType = QStringLiteral("application/x-tivomar-task");
constexpr int ArrowSize = 7;

QPixmap arrowPicture(const QWidget* owner)
{
    const qreal ratio = owner->devicePixelRatioF();
    QPixmap pm(QSize(ArrowSize, ArrowSize) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(owner->palette().color(QPalette::WindowText));
    const QPointF tip[3] = {{0, 0}, {qreal(ArrowSize), ArrowSize / 2.0}, {0, qreal(ArrowSize)}};
    p.drawPolygon(tip, 3);
    return pm;
}

}  // namespace

void frmMain::createDragArrow()
{
    imgDragArrow = new QLabel(this);
    imgDragArrow->setObjectName(QStringLiteral("imgDragArrow"));
    imgDragArrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgDragArrow->setFixedSize(ArrowSize, ArrowSize);
    imgDragArrow->setPixmap(arrowPicture(this));
    imgDragArrow->hide();

    dragScroll_ = new QTimer(this);
    dragScroll_->setInterval(60);
    connect(dragScroll_, &QTimer::timeout, this, [this] { autoScrollWhileDragging(); });

    lvTasks->setAcceptDrops(true);
    lvTasks->viewport()->setAcceptDrops(true);
    // A drop on the column header puts the task first, as one just above
    // the first row does.
    QWidget* header = lvTasks->header()->viewport();
    lvTasks->header()->setAcceptDrops(true);
    header->setAcceptDrops(true);
    header->installEventFilter(this);
}

DropGeometry frmMain::listDropGeometry() const
{
    DropGeometry g;
    const int offset = lvTasks->viewport()->y();
    g.headerHeight = offset;
    for (int i = 0; i < dayModel_->rowCount(); ++i) {
        const QRect r = lvTasks->visualRect(rowIndex(i));
        g.rows.append({dayModel_->orderIdAt(i), r.top() + offset, r.height()});
    }
    return g;
}

bool frmMain::handleDragEvent(QObject* watched, QEvent* event)
{
    QWidget* header = lvTasks->header()->viewport();
    if (watched != lvTasks->viewport() && watched != header)
        return false;
    // The header only takes drops; its clicks stay its own.
    if (watched == header && event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove
        && event->type() != QEvent::DragLeave && event->type() != QEvent::Drop)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        pressKey_ = 0;
        if (me->button() == Qt::LeftButton && me->modifiers() == Qt::NoModifier) {
            pressPos_ = me->position().toPoint();
            pressKey_ = dayModel_->keyAt(lvTasks->indexAt(pressPos_).row());
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!pressKey_ || !(me->buttons() & Qt::LeftButton))
            return false;
        // Only a single selected task is dragged; with more the mouse
        // extends the selection as usual.
        const QList<qint64> selected = SelectedKeys();
        if (selected.size() != 1 || selected.first() != pressKey_) {
            pressKey_ = 0;
            return false;
        }
        // Until the drag distance is reached the list must not take the move
        // as a range selection: a press near a row's edge would otherwise
        // select the next row and no drag could start.
        if ((me->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance())
            return true;
        dragKey_ = pressKey_;
        pressKey_ = 0;
        startTaskDrag();
        return true;
    }
    case QEvent::MouseButtonRelease:
        pressKey_ = 0;
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* de = static_cast<QDragMoveEvent*>(event);
        // Only a task dragged out of this list is taken.
        if (de->source() != lvTasks || !dragKey_ || !de->mimeData()->hasFormat(TaskMimeType)) {
            de->ignore();
            return true;
        }
        de->setDropAction(Qt::MoveAction);
        de->accept();
        // In the list's own coordinates: above its first row over the header.
        const QPoint at = de->position().toPoint();
        dragOverList(watched == header ? at.y() - header->height() : at.y());
        return true;
    }
    case QEvent::DragLeave:
        dragScroll_->stop();
        imgDragArrow->hide();
        return true;
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(event);
        if (de->source() != lvTasks || !dragKey_ || !de->mimeData()->hasFormat(TaskMimeType)) {
            de->ignore();
            return true;
        }
        de->setDropAction(Qt::MoveAction);
        de->accept();
        guarded([this] { dropOnList(); });
        return true;
    }
    default:
        return false;
    }
}

void frmMain::startTaskDrag()
{
    QPointer<frmMain> self(this);
    auto* mime = new QMimeData;
    mime->setData(TaskMimeType, QByteArray::number(dragKey_));
    auto* drag = new QDrag(lvTasks);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // Dropped or cancelled (Escape): the marker goes either way.
    if (!self)
        return;
    dragScroll_->stop();
    dragY_ = -1;
    imgDragArrow->hide();
}

void frmMain::dragOverList(int viewportY)
{
    dragY_ = viewportY;
    const DropGeometry g = listDropGeometry();
    const DropTarget t = ComputeDropTarget(g, viewportY + g.headerHeight);
    dropTargetKey_ = t.targetOrderId > 0 ? dayModel_->keyAt(dayModel_->rowOfOrderId(t.targetOrderId)) : 0;
    placeDragArrow(t.markerTop);
    if (t.marker == DropTarget::Marker::Hide)
        imgDragArrow->hide();
    else if (t.marker == DropTarget::Marker::Show)
        imgDragArrow->show();

    // Near the top or bottom edge the list scrolls on its own.
    const int margin = qMax(8, lvTasks->fontMetrics().height());
    const int height = lvTasks->viewport()->height();
    if (viewportY < margin || viewportY > height - margin)
        dragScroll_->start();
    else
        dragScroll_->stop();
}

void frmMain::autoScrollWhileDragging()
{
    if (!dragKey_ || dragY_ < 0) {
        dragScroll_->stop();
        return;
    }
    QScrollBar* bar = lvTasks->verticalScrollBar();
    const int before = bar->value();
    if (dragY_ < lvTasks->viewport()->height() / 2)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (bar->value() == before)
        return;
    dragOverList(dragY_);
}

void frmMain::placeDragArrow(int listY)
{
    // The arrow's point sits on the gap, at the window's left edge.
    const QPoint listTop = lvTasks->mapTo(this, QPoint(0, 0));
    imgDragArrow->move(0, listTop.y() + listY - ArrowSize / 2);
    imgDragArrow->raise();
}

void frmMain::dropOnList()
{
    dragScroll_->stop();
    imgDragArrow->hide();
    // Looked up again: a timer may have rebuilt the list during the drag.
    const std::optional<TaskRecord> task = s_.db.TaskByKey(dragKey_);
    if (!task || task->date != ShownDate()) {
        UpdateCommandState();
        return;
    }
    int after = 0;
    if (dropTargetKey_) {
        const std::optional<TaskRecord> target = s_.db.TaskByKey(dropTargetKey_);
        if (!target || target->date != ShownDate()) {
            UpdateCommandState();
            return;
        }
        after = target->orderId;
    }
    const int from = task->orderId;
    const int to = DropPosition(from, after, TopDropPosition(listDropGeometry().rows));
    if (to != from) {
        s_.commands.MoveTaskTo(dragKey_, to);
        SelectOnly({dragKey_});
        LoadNotes();
    }
    scrollToRow(dayModel_->rowOfOrderId(to));
    UpdateCommandState();
}

}  // namespace tivomar
