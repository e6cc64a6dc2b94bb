/*
 * Pure geometry with no widgets involved. hitTest finds the row under a height. ComputeDropTarget
 * turns the pointer's height into the task after which the dragged one goes, plus the marker's
 * place. DropPosition turns that target into the moved task's new place.
 */
#include "mainwindow/DropTarget.h"

#include <algorithm>

namespace tivomar {

namespace {

const DropRow* hitTest(const DropGeometry& g, int y)
{
    if (y < g.headerHeight)
        return nullptr;
    for (const DropRow& r : g.rows) {
        if (y >= r.top && y < r.top + r.height)
            return &r;
    }
    return nullptr;
}

const DropRow* rowWithOrderId(const DropGeometry& g, int orderId)
{
    for (const DropRow& r : g.rows) {
        if (r.orderId == orderId)
            return &r;
    }
    return nullptr;
}

}  // namespace

DropTarget ComputeDropTarget(const DropGeometry& g, int y)
{
    DropTarget out;
    const DropRow* target = hitTest(g, y);
    // A step of at least 1, so the climb below always ends.
    const int step = std::max(1, g.searchStep);
    // For example, with the last row spanning 60 to 79, a step of 2 and y at 150, probes fall to
    // 78, which hits. y then becomes 76, which lies in the row's lower half, so the task goes
    // after the last row.
    if (!target && y >= g.headerHeight) {
        // Below the last row: climb until a row is hit; an empty list ends
        // up over the header.
        int probe = y;
        while (!target && probe >= g.headerHeight) {
            target = hitTest(g, probe);
            probe -= step;
        }
        if (target)
            y = probe;
    }

    bool top = target == nullptr;
    if (target) {
        if (g.headerHeight > target->top + target->height) {
            // Scrolled out of view under the header.
            out.markerTop = g.headerHeight;
            out.marker = DropTarget::Marker::Keep;
            return out;
        }
        // The row's lower half means after this row; the upper half means after the row above, or
        // the top when this row is the first.
        if (y - target->top > target->height / 2) {
            out.targetOrderId = target->orderId;
            out.markerTop = target->top + target->height;
        } else if (target->orderId == 1) {
            top = true;
        } else {
            const DropRow* above = rowWithOrderId(g, target->orderId - 1);
            out.targetOrderId = target->orderId - 1;
            out.markerTop = above ? above->top + above->height : target->top;
        }
    }
    if (top) {
        out.targetOrderId = 0;
        out.markerTop = g.headerHeight;
    }
    // A pointer at height 0 hides the marker.
    out.marker = y == 0 ? DropTarget::Marker::Hide : DropTarget::Marker::Show;
    return out;
}

int TopDropPosition(const QList<DropRow>& rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].top > 0)
            return std::max(1, i);
    }
    return 1;
}

// For example, a source of 5 and a target of 2 gives 3. A source of 2 and a target of 5 gives 5,
// because taking the task out moves the later ones up by one.
int DropPosition(int source, int targetOrderId, int topDropPosition)
{
    if (targetOrderId <= 0)
        return topDropPosition;
    return targetOrderId < source ? targetOrderId + 1 : targetOrderId;
}

}  // namespace tivomar
