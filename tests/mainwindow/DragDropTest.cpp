// The drop rule of the day list, from geometry alone, and what the move
// does to the day; one real drag runs in LiveSessionTest.
#include <QLabel>

#include "common/AppFixture.h"
#include "mainwindow/DropTarget.h"

using namespace tivomar;

namespace {

constexpr int Header = 20;
constexpr int RowHeight = 18;

int rowTop(int orderId) { return Header + (orderId - 1) * RowHeight; }

DropGeometry fiveRows(int scrolledBy = 0)
{
    DropGeometry g;
    g.headerHeight = Header;
    for (int id = 1; id <= 5; ++id)
        g.rows.append({id, rowTop(id) - scrolledBy, RowHeight});
    return g;
}

}  // namespace

class DragDrop : public AppFixture {};

TEST_F(DragDrop, DropRuleOnAFiveTaskDay)
{
    struct Case {
        const char* what;
        int source;
        int y;
        int target;     // 0: at the top
        int markerTop;
        QStringList after;
    };
    const int half = RowHeight / 2;
    const Case cases[] = {
        {"2 on the lower half of 4", 2, rowTop(4) + half + 1, 4, rowTop(5), {"T1", "T3", "T4", "T2", "T5"}},
        {"4 on the upper half of 2", 4, rowTop(2) + 2, 1, rowTop(2), {"T1", "T4", "T2", "T3", "T5"}},
        {"3 on the upper half of 1", 3, rowTop(1) + 1, 0, Header, {"T3", "T1", "T2", "T4", "T5"}},
        {"3 over the header", 3, Header / 2, 0, Header, {"T3", "T1", "T2", "T4", "T5"}},
        {"2 below the last row", 2, rowTop(5) + 3 * RowHeight, 5, rowTop(6), {"T1", "T3", "T4", "T5", "T2"}},
        {"2 on the lower half of 1", 2, rowTop(1) + half + 1, 1, rowTop(2), {"T1", "T2", "T3", "T4", "T5"}},
        {"2 on the upper half of 3", 2, rowTop(3) + 1, 2, rowTop(3), {"T1", "T2", "T3", "T4", "T5"}},
        {"exactly half counts as the upper half", 4, rowTop(3) + half, 2, rowTop(3), {"T1", "T2", "T4", "T3", "T5"}},
        {"2 on its own lower half", 2, rowTop(2) + half + 1, 2, rowTop(3), {"T1", "T2", "T3", "T4", "T5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        addTasks(Today(), {"T1", "T2", "T3", "T4", "T5"});
        win().RefreshDayList();

        const DropGeometry g = fiveRows();
        const DropTarget t = ComputeDropTarget(g, c.y);
        EXPECT_EQ(t.targetOrderId, c.target);
        EXPECT_EQ(t.markerTop, c.markerTop);
        EXPECT_EQ(t.marker, DropTarget::Marker::Show);

        const int to = DropPosition(c.source, t.targetOrderId, TopDropPosition(g.rows));
        if (to != c.source)
            ops().MoveTaskTo(Today(), c.source, to);
        else
            EXPECT_EQ(QStringList(c.after), (QStringList{"T1", "T2", "T3", "T4", "T5"}));
        EXPECT_EQ(rowTexts(), c.after);
    }
}

TEST_F(DragDrop, EdgesOfTheGeometry)
{
    // An empty list: the search below climbs to the header and stops.
    DropGeometry empty;
    empty.headerHeight = Header;
    DropTarget t = ComputeDropTarget(empty, 300);
    EXPECT_EQ(t.targetOrderId, 0);
    EXPECT_EQ(t.markerTop, Header);
    EXPECT_EQ(TopDropPosition(empty.rows), 1);

    // At the very top edge the marker hides.
    EXPECT_EQ(ComputeDropTarget(fiveRows(), 0).marker, DropTarget::Marker::Hide);

    // Scrolled by two and a half rows: rows 1 and 2 lie above the view,
    // row 3 is half under the header, so a drop at the top goes to 2.
    const DropGeometry scrolled = fiveRows(2 * RowHeight + RowHeight / 2);
    EXPECT_EQ(TopDropPosition(scrolled.rows), 2);
    EXPECT_EQ(DropPosition(5, 0, TopDropPosition(scrolled.rows)), 2);
    EXPECT_EQ(TopDropPosition(fiveRows().rows), 1);
}

TEST_F(DragDrop, MarkerIsHiddenWhileIdleAndListAcceptsDrops)
{
    auto* arrow = win().findChild<QLabel*>(QStringLiteral("imgDragArrow"));
    ASSERT_NE(arrow, nullptr);
    EXPECT_FALSE(arrow->isVisible());
    EXPECT_TRUE(list().viewport()->acceptDrops());
}
