// What windows share beyond the services themselves: the font script
// applied to their controls, and opening a link with a word when it fails.
#include <QFontDatabase>
#include <QFontInfo>
#include <QUrl>
#include <QWidget>

#include <cstdio>

#include "base/Clock.h"
#include "base/FontScript.h"
#include "base/RunState.h"
#include "store/Backups.h"
#include "store/TaskDatabase.h"
#include "widgets/DesktopServices.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WindowServices.h"

namespace tivomar {

namespace {

// The family to draw with: the one the font really resolves to when it
// covers the script, else the desktop's own face, else a sans-serif face
// that covers it.
QString familyFor(QFontDatabase::WritingSystem ws, const QFont& font)
{
    const QString actual = QFontInfo(font).family();
    if (QFontDatabase::writingSystems(actual).contains(ws))
        return actual;
    const QString general = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    if (QFontDatabase::writingSystems(general).contains(ws))
        return general;
    const QStringList candidates = QFontDatabase::families(ws);
    for (const QString& f : candidates) {
        if (!QFontDatabase::isPrivateFamily(f) && f.contains(QLatin1String("Sans"), Qt::CaseInsensitive))
            return f;
    }
    for (const QString& f : candidates) {
        if (!QFontDatabase::isPrivateFamily(f))
            return f;
    }
    return actual;
}

}  // namespace

bool SnapshotBeforeBulkChange(const WindowServices& services, const QString& purpose)
{
    QString error;
    if (Backups(services.db.path()).WriteSnapshot(services.db, purpose, services.clock.now(), &error))
        return true;
    std::fprintf(stderr, "Tivomar: no backup before the change: %s\n", qPrintable(error));
    const MsgAnswer answer = services.prompts.message(
        QStringLiteral("A backup of the task database could not be written before this change: %1\n\n"
                       "Go on without a backup?")
            .arg(error),
        AppTitle(), MsgIcon::Warning, MsgButtons::YesNo);
    return answer == MsgAnswer::Yes && !services.run.Exiting;
}

void ApplyFontScript(QWidget* form, int fontScriptIndex)
{
    if (!form)
        return;
    const int charset = FontScriptCharset(fontScriptIndex);
    const QFontDatabase::WritingSystem ws = WritingSystemForCharset(charset);
    QList<QWidget*> widgets = form->findChildren<QWidget*>();
    widgets.prepend(form);
    for (QWidget* w : widgets) {
        w->setProperty("fontCharset", charset);
        QFont font = w->font();
        const QString family = familyFor(ws, font);
        if (family != QFontInfo(font).family()) {
            font.setFamily(family);
            w->setFont(font);
        }
    }
}

bool OpenOrSay(const WindowServices& services, const QUrl& url)
{
    if (services.desktop.openUrl(url))
        return true;
    services.prompts.inform(QStringLiteral("No program on this desktop could open %1.")
                                .arg(url.toDisplayString(QUrl::PreferLocalFile)),
                            MsgIcon::Warning);
    return false;
}

}  // namespace tivomar
