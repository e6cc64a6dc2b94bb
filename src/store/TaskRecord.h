#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace tivomar {

// The fixed date under which recurrent templates are kept.
inline QDate RecurrentTemplateDate() { return QDate(1800, 1, 1); }

// The stored form of "no text": the fields never hold a zero-length text.
inline QString EmptyFieldText() { return QString(QChar(u'\0')); }

// text as stored: an empty text becomes EmptyFieldText().
inline QString StoredFieldText(const QString& text)
{
    return text.isEmpty() ? EmptyFieldText() : text;
}

// A stored text as shown: EmptyFieldText() reads as empty.
inline QString ShownFieldText(const QString& stored)
{
    return stored == EmptyFieldText() ? QString() : stored;
}

constexpr int MaxTaskLength = 200;

// One row of the task table Tivomars.
struct TaskRecord {
    qint64 key = 0;  // the row's key: stable for the run, unlike the position
    int orderId = 0;
    QDate date;
    bool done = false;
    QString task;
    std::optional<QString> notes;  // nullopt: never saved (Null)
    int priority = 3;              // 1 Lowest .. 5 Highest
    bool reminderUsed = false;
    QString reminderTime = EmptyFieldText();  // HHMMSS, or one NUL
    int category = 0;              // ID in CategoryList; <= 0 or unknown: none
};

// One row of the category table CategoryList.
struct CategoryRecord {
    int id = 0;
    QString name;
    qint32 color = 0;  // 0x00BBGGRR
};

}  // namespace tivomar
