#include "widgets/IconButton.h"

namespace tivomar {

IconButton::IconButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Reached with Tab, pressed with Space; a click leaves the focus where it is.
    setFocusPolicy(Qt::TabFocus);
}

}  // namespace tivomar
