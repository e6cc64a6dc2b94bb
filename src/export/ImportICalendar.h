#pragma once

class QWidget;

namespace tivomar {

struct WindowServices;

// File › Import from iCalendar...: asks for an iCalendar file, brings its
// to-dos in as one undo step (a to-do whose UID a task here has updates
// that task) and says what it did. Holds no row of the list meanwhile.
void ImportICalendarFile(const WindowServices& services, QWidget* parent);

}  // namespace tivomar
