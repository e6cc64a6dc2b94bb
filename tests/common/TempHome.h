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
        oldSystem_ = qgetenv("TIVOMAR_SYSTEM_CONFIG_DIR");
        qputenv("TIVOMAR_HOME", home().toUtf8());
        qputenv("XDG_CONFIG_HOME", config().toUtf8());
        // The all-users autostart entry goes here instead of /etc/xdg.
        qputenv("TIVOMAR_SYSTEM_CONFIG_DIR", systemConfig().toUtf8());
    }
    ~TempHome()
    {
        qputenv("TIVOMAR_HOME", oldHome_);
        qputenv("XDG_CONFIG_HOME", oldConfig_);
        restore("TIVOMAR_SYSTEM_CONFIG_DIR", oldSystem_);
    }
    QString home() const { return dir_.path() + QStringLiteral("/home/"); }
    QString config() const { return dir_.path() + QStringLiteral("/config"); }
    QString systemConfig() const { return dir_.path() + QStringLiteral("/system-config"); }
    QString file(const QString& name) const { return home() + name; }

private:
    static void restore(const char* name, const QByteArray& old)
    {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    }

    QTemporaryDir dir_;
    QByteArray oldHome_;
    QByteArray oldConfig_;
    QByteArray oldSystem_;
};
