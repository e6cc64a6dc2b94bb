#pragma once

#include <QString>

namespace tivomar {

// widget with its object name set, as tests and the layout code find it.
template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

}  // namespace tivomar
