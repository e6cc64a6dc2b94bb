#include "widgets/IconButton.h"

namespace tivomar {

IconButton::IconButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::NoFocus);
}

}  // namespace tivomar
