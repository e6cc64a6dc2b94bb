#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A fresh program folder and XDG config folder for one test; the
// environment points at them while the object lives.
class TempHome {
public:
    TempHome()
    {
        EXPECT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("home"));
        QDir(dir_.path()).mkpath(QStringLiteral("config"));
        oldHome_ = qgetenv("TIVOMAR_HOME");
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("TIVOMAR_HOME", home().toUtf8());
        qputenv("XDG_CONFIG_HOME", config().toUtf8());
    }
    ~TempHome()
    {
        qputenv("TIVOMAR_HOME", oldHome_);
        qputenv("XDG_CONFIG_HOME", oldConfig_);
    }
    QString home() const { return dir_.path() + QStringLiteral("/home/"); }
    QString config() const { return dir_.path() + QStringLiteral("/config"); }
    QString file(const QString& name) const { return home() + name; }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    QByteArray oldConfig_;
};
