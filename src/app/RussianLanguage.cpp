#include "app/RussianLanguage.h"

#include "engine/Platform.h"

#include <wx/filename.h>
#include <wx/translation.h>

void UseRussianLanguage() {
    // Where the system keeps no catalogue of the toolkit (Windows), one supplied with
    // the program is looked for in locale/ru/LC_MESSAGES beside it.
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(platform::ExecutableFolder() +
                                                         wxFILE_SEP_PATH + "locale");
    auto* translations = new wxTranslations();
    translations->SetLanguage(wxLANGUAGE_RUSSIAN);
    translations->AddStdCatalog();
    wxTranslations::Set(translations);
    platform::UseRussianFormats();
}
