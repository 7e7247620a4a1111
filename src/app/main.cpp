#include "app/rovaxApp.h"

wxIMPLEMENT_APP(rovaxApp);
