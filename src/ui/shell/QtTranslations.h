#pragma once

#include "core/text/AppLanguage.h"

class QString;

namespace vz {

// Qt's own texts in the interface language: the edit menu of every text field, the buttons of a
// message box, the names of keys in shortcuts. They come from the translations Qt ships (Debian's
// qt6-translations-l10n), read from Qt's translations folder.
class QtTranslations {
public:
    // After the application object is made and before the first window. Replaces what an earlier
    // call installed; English needs nothing. Without the files Qt's texts stay in English, which is
    // logged once; nothing else changes. Whether Qt's texts now speak the language.
    static bool install(AppLanguage language);
    // The same from the translations in `folder` instead of Qt's own.
    static bool install(AppLanguage language, const QString& folder);
};

} // namespace vz
