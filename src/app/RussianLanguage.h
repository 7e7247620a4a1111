// The program speaks Russian whatever the language of the system: the toolkit's own
// texts (the buttons of file dialogs and message boxes, the calendar) come from its
// Russian catalogue, and dates take the Russian form.
#pragma once

// Called once, after the toolkit has started and before any window is made.
void UseRussianLanguage();
