// The change of day while the program runs, and the daily insertion of
// recurrent tasks.
#include "app/Application.h"

namespace tivomar {

void Application::InjectRecurrentTasks() {}

void Application::CheckDateTick() {}

}  // namespace tivomar
