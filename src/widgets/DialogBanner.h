#pragma once

#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

namespace tivomar {

// The white strip at the top of a dialog: a big bold title over its grey
// shadow, with an optional picture on the left.
struct DialogBanner {
    QWidget* strip = nullptr;
    QLabel* title = nullptr;
    QLabel* shadow = nullptr;
    QLabel* picture = nullptr;  // null without an icon
};

DialogBanner MakeDialogBanner(QWidget* parent, const QString& text, const char* titleName,
                              const char* shadowName, const QIcon& icon = {},
                              const char* pictureName = nullptr);

}  // namespace tivomar
