#pragma once

#include <QIcon>
#include <QString>

namespace tivomar {

// The priority pictures "p1".."p5" and "p6" (done); a null icon for other keys.
QIcon PriorityIcon(const QString& key);

// A picture by the program's own key ("ADD", "PLUS", "EXIT", ...): the
// desktop's icon theme where it has one, our own picture otherwise.
QIcon CommandIcon(const QString& key);

// The program's own icon.
QIcon AppIcon();

}  // namespace tivomar
