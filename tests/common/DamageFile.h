#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// Flips the headers of a few b-tree pages of an SQLite file, as a failing
// disk would: the file still opens, and PRAGMA quick_check finds the damage.
inline void DamagePages(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), 6 * 4096) << "too small to damage inside";
    for (int page = 1; page < 6; ++page) {
        f.seek(page * 4096);
        QByteArray bytes = f.read(64);
        for (char& c : bytes)
            c = char(~c);
        f.seek(page * 4096);
        f.write(bytes);
    }
}
