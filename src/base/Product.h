#pragma once

#include <QString>

namespace tivomar {

// The product's name, version and addresses, defined once.
inline QString ProductName() { return QStringLiteral("Tivomar"); }
// The version is set once, in the build (project VERSION).
inline QString ProductVersion() { return QStringLiteral(TIVOMAR_VERSION); }
inline QString SupportAddress() { return QStringLiteral("support@tivomar.org"); }
inline QString WebPageAddress() { return QStringLiteral("https://tivomar.org/"); }

}  // namespace tivomar
