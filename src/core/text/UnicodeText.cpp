#include "core/text/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace vz {

namespace {

// The platform's alphanumeric set: letters, marks and numbers of every script.
bool isAlphanumeric(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// The accents that diacritic folding removes: the combining marks of the general-purpose
// diacritic blocks, as they appear after canonical decomposition ("ã" is "a" + U+0303). Marks
// of other blocks (Devanagari vowel signs, Hebrew points, kana voicing marks) are part of
// their letters and stay.
bool isFoldableDiacritic(UChar32 c) {
    if (u_charType(c) != U_NON_SPACING_MARK) {
        return false;
    }
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Case and accents folded, then lower case; nothing when the normaliser is missing.
bool foldCaseAndAccents(icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    text.foldCase(U_FOLD_CASE_DEFAULT);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return false;
    }
    const icu::UnicodeString decomposed = nfd->normalize(text, status);
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        if (!isFoldableDiacritic(c)) {
            bare.append(c);
        }
    }
    text = nfc->normalize(bare, status);
    if (U_FAILURE(status)) {
        return false;
    }
    text.toLower(icu::Locale("en_US_POSIX"));
    return true;
}

// Every run of characters outside the alphanumeric set becomes one hyphen, and none is left at
// either end.
icu::UnicodeString hyphenatedWords(const icu::UnicodeString& text) {
    icu::UnicodeString joined;
    bool pendingHyphen = false;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if (!isAlphanumeric(c)) {
            pendingHyphen = !joined.isEmpty();
            continue;
        }
        if (pendingHyphen) {
            joined.append(u'-');
            pendingHyphen = false;
        }
        joined.append(c);
    }
    return joined;
}

// Keeps the first `count` user-perceived characters.
void keepCharacters(icu::UnicodeString& text, int count) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) {
        characters->setText(text);
        const int32_t end = characters->next(count);
        if (end != icu::BreakIterator::DONE) {
            text.truncate(end);
        }
    }
}

} // namespace

bool UnicodeText::isWhiteSpace(std::int32_t codePoint) {
    return codePoint >= 0 && u_isUWhiteSpace(codePoint);
}

std::string_view UnicodeText::trimmedView(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());

    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (!isWhiteSpace(c)) {
            break;
        }
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (!isWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string UnicodeText::trimmed(std::string_view text) {
    return std::string(trimmedView(text));
}

std::string UnicodeText::slug(std::string_view text, int maxCharacters) {
    auto folded =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (!foldCaseAndAccents(folded)) {
        return {};
    }
    icu::UnicodeString joined = hyphenatedWords(folded);
    keepCharacters(joined, maxCharacters);
    std::string result;
    joined.toUTF8String(result);
    return result;
}

} // namespace vz
