#include "base/SingleInstance.h"

#include "common/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using tivomar::SingleInstance;

namespace {

// A lock file as a run that ended without removing it leaves it: it names
// pid and this program, and nothing holds it.
void leaveLockFile(const QString& folder, qint64 pid)
{
    QFile file(folder + QLatin1String(SingleInstance::LockName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString app = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    file.write(QByteArray::number(pid) + '\n' + app.toUtf8() + '\n'
               + QSysInfo::machineHostName().toUtf8() + '\n');
}

// The PID of a process that has ended.
qint64 deadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

}  // namespace

TEST(SingleInstance, ALockFileNoRunningProcessHoldsIsTakenOver)
{
    // After a reboot the file can name this very process.
    const struct {
        const char* name;
        qint64 pid;
    } cases[] = {{"own PID", QCoreApplication::applicationPid()}, {"dead PID", deadPid()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        leaveLockFile(home.home(), c.pid);
        SingleInstance instance(home.home());
        QString cause;
        EXPECT_EQ(instance.acquire(&cause), SingleInstance::Outcome::Acquired) << cause.toStdString();
        // Now held: another start is a second instance.
        SingleInstance second(home.home());
        EXPECT_EQ(second.acquire(), SingleInstance::Outcome::HeldByOther);
    }
}

TEST(SingleInstance, ALockHeldByARunningInstanceIsTheSecondInstanceCase)
{
    TempHome home;
    QLockFile running(home.home() + QLatin1String(SingleInstance::LockName));
    running.setStaleLockTime(0);
    ASSERT_TRUE(running.tryLock(0));
    SingleInstance instance(home.home());
    EXPECT_EQ(instance.acquire(), SingleInstance::Outcome::HeldByOther);
    EXPECT_TRUE(QFile::exists(home.home() + QLatin1String(SingleInstance::LockName)));
}

TEST(SingleInstance, AFolderThatTakesNoLockIsAFailureNamingFolderAndCause)
{
    TempHome home;
    // A regular file where the folder should be fails even for root.
    QFile blocker(home.file("afile"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const QString folder = home.file("afile/");
    SingleInstance instance(folder);
    QString cause;
    EXPECT_EQ(instance.acquire(&cause), SingleInstance::Outcome::Failed);
    EXPECT_TRUE(cause.contains(QDir::toNativeSeparators(folder))) << cause.toStdString();
    EXPECT_TRUE(cause.contains("Not a directory")) << cause.toStdString();
}

TEST(SingleInstance, AReadOnlyFolderIsAFailureNotASecondInstance)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    TempHome home;
    const QString folder = home.file("ro/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    SingleInstance instance(folder);
    QString cause;
    EXPECT_EQ(instance.acquire(&cause), SingleInstance::Outcome::Failed);
    EXPECT_TRUE(cause.contains("Permission denied")) << cause.toStdString();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
