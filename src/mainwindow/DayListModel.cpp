/*
 * The shown day's tasks are kept in rows_, with two hashes from key and from orderId to row
 * position. Both are rebuilt inside one model reset on each setTasks. Category names come from
 * categories_, and each category's text colour comes from colors_, which recolor recomputes
 * whenever the categories or the palette change. setData takes only the check of the subject
 * column: it updates the row and emits doneToggled for the store to be written by whoever listens.
 * Row accessors answer 0, empty, false or -1 for rows out of range.
 */
#include "mainwindow/DayListModel.h"

#include "widgets/CategoryColor.h"
#include "widgets/Icons.h"

namespace tivomar {

DayListModel::DayListModel(QObject* parent) : QAbstractTableModel(parent) {}

void DayListModel::setLook(const QFont& font, const QPalette& palette, const QColor& doneColor)
{
    // An unchanged look returns early and spares a repaint of every row.
    if (font == font_ && palette == palette_ && doneColor == doneColor_)
        return;
    font_ = font;
    palette_ = palette;
    doneColor_ = doneColor;
    // Category colours depend on the palette, so they are worked out again before the views are
    // told.
    recolor();
    if (!rows_.isEmpty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, ColumnCount - 1),
                         {Qt::FontRole, Qt::ForegroundRole});
}

void DayListModel::setTasks(QList<TaskRecord> tasks, QHash<int, CategoryRecord> categories)
{
    // The whole replacement sits inside one reset, so views drop every index they held.
    beginResetModel();
    rows_ = std::move(tasks);
    categories_ = std::move(categories);
    recolor();
    rowByKey_.clear();
    rowByOrderId_.clear();
    rowByKey_.reserve(rows_.size());
    rowByOrderId_.reserve(rows_.size());
    // Both hashes map to a row's position. A repeated key or orderId keeps the later row, since
    // QHash::insert replaces the value.
    for (int i = 0; i < rows_.size(); ++i) {
        // Notes are not shown here and can be large: not kept.
        rows_[i].notes.reset();
        rowByKey_.insert(rows_[i].key, i);
        rowByOrderId_.insert(rows_[i].orderId, i);
    }
    endResetModel();
}

void DayListModel::recolor()
{
    colors_.clear();
    for (const CategoryRecord& c : std::as_const(categories_))
        colors_.insert(c.id, CategoryTextColor(c.color, palette_));
}

void DayListModel::clear()
{
    setTasks({}, {});
}

int DayListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int DayListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const CategoryRecord* DayListModel::categoryOf(int row) const
{
    const int id = rows_[row].category;
    // An id of zero or below means no category; no lookup is made.
    if (id <= 0)
        return nullptr;
    const auto it = categories_.constFind(id);
    // The pointer refers into categories_ and is valid only until the next setTasks or clear.
    return it == categories_.constEnd() ? nullptr : &*it;
}

QVariant DayListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const int row = index.row();
    const TaskRecord& t = rows_[row];
    const bool subject = index.column() == SubjectColumn;
    switch (role) {
    case Qt::DisplayRole:
        // Every column other than the subject shows the category name.
        return subject ? t.task : categoryAt(row);
    case Qt::ToolTipRole:
        return subject ? QVariant(t.task) : QVariant();
    case Qt::DecorationRole:
        return subject ? QVariant(PriorityIcon(iconKeyAt(row))) : QVariant();
    case Qt::CheckStateRole:
        return subject ? QVariant(t.done ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::FontRole: {
        QFont f = font_;
        // Undone tasks are bold and done ones regular.
        f.setBold(!t.done);
        return f;
    }
    case Qt::ForegroundRole:
        // The done colour wins over the category's. An undone task with no known category returns
        // an empty value, so the view uses its default text colour.
        if (t.done)
            return doneColor_;
        if (const auto it = colors_.constFind(t.category); t.category > 0 && it != colors_.constEnd())
            return *it;
        return {};
    case TaskKeyRole:
        return t.key;
    case OrderIdRole:
        return t.orderId;
    case IconKeyRole:
        return iconKeyAt(row);
    case DoneRole:
        return t.done;
    default:
        return {};
    }
}

QVariant DayListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == SubjectColumn ? QStringLiteral("Task") : QStringLiteral("Category");
}

Qt::ItemFlags DayListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == SubjectColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool DayListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != SubjectColumn
        || index.row() >= rows_.size())
        return false;
    const bool done = value.toInt() == Qt::Checked;
    TaskRecord& t = rows_[index.row()];
    // Setting the state the row already has returns false without a signal, so no needless store
    // write is asked for.
    if (t.done == done)
        return false;
    t.done = done;
    // Both columns are reported because font and colour change across the whole row.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    emit doneToggled(t.key, done);
    return true;
}

qint64 DayListModel::keyAt(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_[row].key : 0;
}

int DayListModel::orderIdAt(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_[row].orderId : 0;
}

QString DayListModel::subjectAt(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_[row].task : QString();
}

QString DayListModel::categoryAt(int row) const
{
    if (row < 0 || row >= rows_.size())
        return {};
    const CategoryRecord* c = categoryOf(row);
    return c ? c->name : QString();
}

bool DayListModel::doneAt(int row) const
{
    return row >= 0 && row < rows_.size() && rows_[row].done;
}

QString DayListModel::iconKeyAt(int row) const
{
    if (row < 0 || row >= rows_.size())
        return {};
    // A done task is "p6" whatever its priority; an undone one is "p" followed by its priority,
    // e.g. 3 gives "p3".
    return rows_[row].done ? QStringLiteral("p6") : QStringLiteral("p%1").arg(rows_[row].priority);
}

int DayListModel::rowOfKey(qint64 key) const
{
    // -1 is returned when the key is not in the hash.
    return rowByKey_.value(key, -1);
}

int DayListModel::rowOfOrderId(int orderId) const
{
    return rowByOrderId_.value(orderId, -1);
}

}  // namespace tivomar
