#pragma once

#include <QString>

namespace tivomar {

// The product's name, version and addresses, defined once.
inline QString ProductName() { return QStringLiteral("Tivomar"); }
inline QString ProductVersion() { return QStringLiteral("2.33"); }
inline QString SupportAddress() { return QStringLiteral("support@tivomar.org"); }
inline QString WebPageAddress() { return QStringLiteral("https://tivomar.org/"); }

}  // namespace tivomar
