/*
 * Builds the title strip as plain child widgets of parent, laid out by fixed geometry with no
 * layout manager. The strip is 52 pixels high with its window colour set to white. The title text
 * is drawn twice, a grey copy 2 pixels right and 2 down under the black one, so it reads as
 * shadowed. The text starts at x 10, or at 56 when an icon takes the 32-pixel square at x 12.
 * Object names come from the caller so each dialog's labels can be found by name.
 */
#include "widgets/DialogBanner.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include "widgets/Fonts.h"

#include <algorithm>

namespace tivomar {

DialogBanner MakeDialogBanner(QWidget* parent, const QString& text, const char* titleName,
                              const char* shadowName, const QIcon& icon, const char* pictureName)
{
    DialogBanner b;
    b.strip = new QWidget(parent);
    b.strip->setObjectName(QStringLiteral("banner"));
    b.strip->setAutoFillBackground(true);
    QPalette white = b.strip->palette();
    white.setColor(QPalette::Window, Qt::white);
    b.strip->setPalette(white);
    b.strip->setFixedHeight(52);

    int textX = 10;
    if (!icon.isNull()) {
        b.picture = new QLabel(b.strip);
        // With no picture name given, the label is named imgIcon.
        b.picture->setObjectName(QLatin1String(pictureName ? pictureName : "imgIcon"));
        b.picture->setPixmap(icon.pixmap(32, 32));
        b.picture->setGeometry(12, 10, 32, 32);
        textX = 56;
    }
    const QFont font = TitleFont(20.25);
    // As wide as the title needs: a longer one ("Sync with a CalDAV Server")
    // lost its last letter to a fixed width.
    const int width = std::max(400, QFontMetrics(font).horizontalAdvance(text) + 8);
    // Both labels share the same text, font and width and differ only in colour and position.
    auto makeLabel = [&](const char* name, const QColor& color, int x, int y) {
        auto* l = new QLabel(text, b.strip);
        l->setObjectName(QLatin1String(name));
        l->setFont(font);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
        l->setGeometry(x, y, width, 40);
        return l;
    };
    b.shadow = makeLabel(shadowName, Qt::gray, textX + 2, 8);
    b.title = makeLabel(titleName, Qt::black, textX, 6);  // made last, so drawn on top
    return b;
}

}  // namespace tivomar
