#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPalette>

#include "store/TaskRecord.h"

namespace tivomar {

// The shown day's tasks as rows of two columns (subject, category), keyed by
// the task's key in the store. The model never writes the store: a tick
// from the view is handed on through doneToggled.
class DayListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { SubjectColumn, CategoryColumn, ColumnCount };
    enum Role {
        TaskKeyRole = Qt::UserRole + 1,  // qint64: the row's key in the store
        OrderIdRole,                     // int: the row's place in its day
        IconKeyRole,                     // "p1".."p5", "p6" for a done task
        DoneRole,                        // bool
    };

    explicit DayListModel(QObject* parent = nullptr);

    // The list's font and colours; done rows are drawn in doneColor.
    void setLook(const QFont& font, const QPalette& palette, const QColor& doneColor);
    // All rows at once: one reset, however many tasks the day holds.
    void setTasks(QList<TaskRecord> tasks, QHash<int, CategoryRecord> categories);
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A tick or untick of the subject column's box: the row shows it at once
    // and doneToggled asks for it to be stored.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    qint64 keyAt(int row) const;
    int orderIdAt(int row) const;
    QString subjectAt(int row) const;
    QString categoryAt(int row) const;
    bool doneAt(int row) const;
    QString iconKeyAt(int row) const;
    // -1 when no shown row has it.
    int rowOfKey(qint64 key) const;
    int rowOfOrderId(int orderId) const;

signals:
    void doneToggled(qint64 key, bool done);

private:
    const CategoryRecord* categoryOf(int row) const;
    // Each category's text colour on the current base, worked out once
    // rather than for every painted cell.
    void recolor();

    QList<TaskRecord> rows_;
    QHash<int, CategoryRecord> categories_;
    QHash<qint64, int> rowByKey_;
    QHash<int, int> rowByOrderId_;
    QFont font_;
    QPalette palette_;
    QColor doneColor_;
    QHash<int, QColor> colors_;
};

}  // namespace tivomar
