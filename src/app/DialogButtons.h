// The row of "OK" (the default button) and "Отмена" that closes most dialogs.
#pragma once

class wxBoxSizer;
class wxWindow;

// Creates both buttons on the dialog (identifiers and window names wxID_OK and
// wxID_CANCEL) in a horizontal row, each with a 5-pixel border; the caller places the row.
wxBoxSizer* CreateOkCancelRow(wxWindow* dialog);
