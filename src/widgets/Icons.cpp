/*
 * Maps command keys such as ADD or PRINT to icons. Each key names a desktop-theme icon plus an
 * optional SVG picture of the program's own, stored in the resources as :/icons/<name>.svg.
 * CommandIcon prefers the theme's icon and falls back to the program's picture. An unknown key, or
 * a key whose theme lacks the icon and which has no picture of its own, yields a null QIcon.
 * Several keys share one pair, such as ADD and PLUS. Priority pictures p1 to p6 and the
 * application icon come only from the resources. The two lookup tables are static locals, built
 * once on first use and then shared by every later call.
 */
#include "widgets/Icons.h"

#include <QHash>

namespace tivomar {

namespace {

struct IconSource {
    // Looked up in the current icon theme first.
    const char* theme;     // freedesktop icon name
    // An empty string means the program ships no picture for this key.
    const char* fallback;  // our picture in the resources
};

const QHash<QString, IconSource>& iconTable()
{
    // Keys must match exactly, in capitals; a lowercase or unlisted key finds nothing.
    static const QHash<QString, IconSource> table = {
        {QStringLiteral("ADD"), {"list-add", "add"}},
        {QStringLiteral("PLUS"), {"list-add", "add"}},
        {QStringLiteral("EDIT"), {"document-edit", "edit"}},
        {QStringLiteral("EDITTASK"), {"document-edit", "edit"}},
        {QStringLiteral("REMOVE"), {"list-remove", "remove"}},
        {QStringLiteral("DELETE"), {"edit-delete", "remove"}},
        {QStringLiteral("MOVEUP"), {"go-up", "up"}},
        {QStringLiteral("UP"), {"go-up", "up"}},
        {QStringLiteral("MOVEDOWN"), {"go-down", "down"}},
        {QStringLiteral("DOWN"), {"go-down", "down"}},
        {QStringLiteral("YESTERDAY"), {"go-previous", "previous"}},
        {QStringLiteral("MOVELEFT"), {"go-previous", "previous"}},
        {QStringLiteral("TOMORROW"), {"go-next", "next"}},
        {QStringLiteral("MOVERIGHT"), {"go-next", "next"}},
        {QStringLiteral("TODAY"), {"go-jump-today", "today"}},
        {QStringLiteral("TOTODAY"), {"go-jump-today", "today"}},
        {QStringLiteral("MOVEX"), {"go-jump", "next"}},
        {QStringLiteral("PRINT"), {"document-print", "print"}},
        {QStringLiteral("EXIT"), {"application-exit", "exit"}},
        {QStringLiteral("TRAY"), {"go-bottom", "tray"}},
        {QStringLiteral("HELP"), {"help-contents", "help"}},
        {QStringLiteral("INFO"), {"help-about", "info"}},
        {QStringLiteral("DONE"), {"object-select", "done"}},
        {QStringLiteral("UNDONE"), {"edit-clear", "undone"}},
        {QStringLiteral("RECYCLE"), {"edit-clear-history", "remove"}},
        {QStringLiteral("EMAIL"), {"mail-send", ""}},
        {QStringLiteral("NET"), {"applications-internet", ""}},
        {QStringLiteral("WRENCH"), {"preferences-system", "settings"}},
        {QStringLiteral("MANAGE"), {"preferences-desktop-color", ""}},
        {QStringLiteral("RECURRENT"), {"view-refresh", ""}},
        {QStringLiteral("COPY"), {"edit-copy", "notes-copy"}},
        {QStringLiteral("CUT"), {"edit-cut", "notes-cut"}},
        {QStringLiteral("PASTE"), {"edit-paste", "notes-paste"}},
        {QStringLiteral("UNDO"), {"edit-undo", "notes-undo"}},
        {QStringLiteral("BOLD"), {"format-text-bold", "notes-bold"}},
        {QStringLiteral("ITALIC"), {"format-text-italic", "notes-italic"}},
        {QStringLiteral("UNDERLINE"), {"format-text-underline", "notes-underline"}},
        {QStringLiteral("STRIKETHRU"), {"format-text-strikethrough", "notes-strikethru"}},
        {QStringLiteral("COLOR"), {"format-text-color", "notes-fontcolor"}},
        {QStringLiteral("FONT"), {"preferences-desktop-font", "notes-font"}},
        {QStringLiteral("BULLET"), {"format-list-unordered", "notes-bullet"}},
        {QStringLiteral("FONTCOLOR"), {"format-text-color", "notes-fontcolor"}},
        {QStringLiteral("LEFTALIGN"), {"format-justify-left", "notes-leftalign"}},
        {QStringLiteral("CENTERALIGN"), {"format-justify-center", "notes-centeralign"}},
        {QStringLiteral("RIGHTALIGN"), {"format-justify-right", "notes-rightalign"}},
    };
    return table;
}

QIcon resourceIcon(const QString& name)
{
    // For example, add becomes :/icons/add.svg.
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(name));
}

}  // namespace

QIcon PriorityIcon(const QString& key)
{
    // Only p1 through p6 are stored, so any other key gets a default-constructed, null QIcon from
    // value.
    static const QHash<QString, QIcon> icons = [] {
        QHash<QString, QIcon> h;
        for (int i = 1; i <= 6; ++i) {
            const QString k = QStringLiteral("p%1").arg(i);
            h.insert(k, resourceIcon(k));
        }
        return h;
    }();
    return icons.value(key);
}

QIcon CommandIcon(const QString& key)
{
    const auto it = iconTable().constFind(key);
    // An unknown key gives a null icon rather than some default picture.
    if (it == iconTable().constEnd())
        return {};
    const QString fallback = QLatin1String(it->fallback);
    // With no picture of its own, the fallback passed on is a null icon.
    const QIcon own = fallback.isEmpty() ? QIcon() : resourceIcon(fallback);
    // fromTheme returns the theme's icon when the current theme has one of that name, else the
    // fallback given here.
    return QIcon::fromTheme(QLatin1String(it->theme), own);
}

QIcon AppIcon()
{
    return resourceIcon(QStringLiteral("tivomar"));
}

}  // namespace tivomar
