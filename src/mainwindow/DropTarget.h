#pragma once
// Where a dragged task lands, from the list's geometry alone, so the rule
// can be checked without a real drag. All coordinates are pixels measured
// from the list's top edge, the column header included.

#include <QList>

namespace tivomar {

struct DropRow {
    int orderId = 0;
    int top = 0;     // smaller than the header's height once scrolled out above
    int height = 0;
};

struct DropGeometry {
    int headerHeight = 0;
    int searchStep = 2;     // how far the search below the last row climbs per step
    QList<DropRow> rows;    // in list order
};

struct DropTarget {
    enum class Marker { Show, Hide, Keep };
    int targetOrderId = 0;  // the task goes right after this one; 0: at the top
    int markerTop = 0;      // the gap's height in list coordinates
    Marker marker = Marker::Show;
};

// The drop target for a pointer at height y over the list.
DropTarget ComputeDropTarget(const DropGeometry& geometry, int y);

// Where a drop without a target row puts the task.
int TopDropPosition(const QList<DropRow>& rows);

// The position the dragged task at `source` moves to; equal to source
// when the drop changes nothing.
int DropPosition(int source, int targetOrderId, int topDropPosition);

}  // namespace tivomar
