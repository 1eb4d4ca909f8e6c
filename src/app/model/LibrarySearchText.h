#pragma once

#include "core/text/AppLanguage.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace vz {

// The text rules of the library search. Case is ignored by full case folding after the NFC form,
// so "Straße" and "STRASSE" meet and a decomposed "é" equals a precomposed one; accents still
// count ("cafe" is not "café").
class LibrarySearchText {
public:
    // `text` (UTF-8) in the form the search compares.
    static std::u16string folded(std::string_view text);
    static std::u16string folded(const QString& text);

    // Without the white space and line breaks at either end (see UnicodeText::trimmed).
    static QString trimmed(const QString& text);

    // Sorts tags for display in the order of `language`, ignoring case. Tags that differ only in
    // case keep the order they came in.
    static void sortTags(std::vector<std::string>& tags, AppLanguage language);
};

} // namespace vz
