// Administration commands of the main window: login, operators and content lists.
#include "app/rovaxFrame.h"

void rovaxFrame::BindAdministrationCommands() {}
