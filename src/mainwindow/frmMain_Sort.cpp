// The one-off sort of the shown day.
#include <QCollator>

#include <algorithm>

#include "base/RunState.h"
#include "widgets/WindowServices.h"
#include "widgets/MessageBoxes.h"
#include "mainwindow/DayListModel.h"
#include "mainwindow/frmMain.h"
#include "store/DayListOps.h"
#include "commands/TaskCommands.h"

namespace tivomar {

namespace {

// One row's sort data: the text it is ordered by, a tie-break key, and the row key handed on in
// the new order.
struct SortEntry {
    QString text;  // what the rows are ordered by
    // Compared as text, "o10" sorts before "o9".
    QString key;   // "o" + the row's OrderID: breaks ties, compared as text
    qint64 rowKey;
};

}  // namespace

// ByCategory puts a blank in place of an empty category, so those rows start with a space and the
// comparator puts them first. ByPriority trace: "p1" gives "5", "p2" gives "4", and an icon with
// no number after its first character gives "6".
QString frmMain::SortText(int row, SortMode mode) const
{
    switch (mode) {
    case SortMode::ByTask:
        return dayModel_->subjectAt(row);
    case SortMode::ByCategory: {
        const QString category = dayModel_->categoryAt(row);
        return (category.isEmpty() ? QStringLiteral(" ") : category) + dayModel_->subjectAt(row);
    }
    case SortMode::ByPriority: {
        const QString icon = dayModel_->iconKeyAt(row);
        if (icon == QLatin1String("p6"))
            return QStringLiteral("6");
        return QString::number(6 - icon.mid(1).toInt());
    }
    }
    return QString();
}

// With fewer than two rows there is nothing to reorder. After the optional question, rows are
// sorted and their keys handed to ReorderDay under a label naming the mode, then the list is
// redrawn.
void frmMain::SortDayList(SortMode mode, bool ask)
{
    const int rows = dayModel_->rowCount();
    if (rows < 2)
        return;
    if (ask
        && !s_.prompts.ask(QStringLiteral("Would you like to perfrom an one-off sorting of your to-do list?\n\n"
                                               "This will destroy your custom order of tasks!")))
        return;

    QList<SortEntry> entries;
    entries.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        entries.append({SortText(i, mode), QStringLiteral("o%1").arg(dayModel_->orderIdAt(i)), dayModel_->keyAt(i)});
    }

    // A sorted list in the user's language, letter case ignored.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setIgnorePunctuation(false);
    // Order: blank-led texts first, then collator order ignoring case, then the key text;
    // stable_sort keeps the shown order for entries still equal.
    std::stable_sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
        // A leading blank (no category) sorts first in every locale.
        const bool blankA = a.text.startsWith(u' ');
        const bool blankB = b.text.startsWith(u' ');
        if (blankA != blankB)
            return blankA;
        const int c = collator.compare(a.text, b.text);
        if (c != 0)
            return c < 0;
        return QString::compare(a.key, b.key) < 0;
    });

    QList<qint64> order;
    order.reserve(entries.size());
    for (const SortEntry& e : entries)
        order.append(e.rowKey);
    // Only the row keys in their new order are passed on.
    s_.commands.ReorderDay(ShownDate(), order,
                           mode == SortMode::ByTask       ? QStringLiteral("Sort By Task")
                           : mode == SortMode::ByCategory ? QStringLiteral("Sort By Category")
                                                          : QStringLiteral("Sort By Priority"));
    ShowDayList();
}

}  // namespace tivomar
