/*
 * Loads the diarizer's parameters from one JSON file in each of three folders. For each folder,
 * read builds the defaults from the current values. readOrCreate writes those defaults when the
 * file is missing and parses the file otherwise. readKeys then overwrites each key that is present
 * after checking it against its Key range, and the embedder folder also gets its cepstral scales
 * through readScales. Keys write through pointers into the Parameters value, so the defaults are
 * gathered before readKeys changes anything. Integer settings travel as doubles and are converted
 * only after every file has been read and the scale count matches.
 */
#include "platform/speech/DiarizerParameterFiles.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vz {
namespace {

constexpr const char* kParameterFile = "config.json";

using Json = nlohmann::json;

SpeechEngineError loadFailed(std::string detail) {
    return SpeechEngineError(SpeechEngineError::Case::modelLoadFailed, std::move(detail));
}

// One key of a parameter file and the values it may take.
struct Key {
    const char* name;
    double* value;
    double min;
    double max;
    bool minExcluded = false; // the value must lie above `min` (a divisor or a share of none)
    bool maxExcluded = false;
    bool whole = false;

    // isfinite rejects NaN and infinities; the `whole` test compares with floor, so 3.0 passes and
    // 3.5 fails.
    bool admits(double v) const {
        return std::isfinite(v) && (minExcluded ? v > min : v >= min) && (maxExcluded ? v < max : v <= max) &&
               (!whole || v == std::floor(v));
    }
};

std::string number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string rangeOf(const Key& key) {
    std::string text = key.whole ? "a whole number " : "a number ";
    text += (key.minExcluded ? "above " : "from ") + number(key.min);
    // With min 0, max 1 and only maxExcluded set this reads "a number from 0 to below 1"; with
    // only minExcluded set it reads "a number above 0 up to 100".
    text += (key.maxExcluded ? " to below " : key.minExcluded ? " up to " : " to ") + number(key.max);
    return text;
}

SpeechEngineError refused(const std::filesystem::path& file, const Key& key, const Json& read) {
    // The offending value is shown as JSON, so a string appears in quotes and a list in brackets.
    return loadFailed(file.string() + ": \"" + key.name + "\" must be " + rangeOf(key) + ", not " +
                      read.dump());
}

// Reads one parameter file, or writes it with the defaults when it is missing.
std::expected<Json, SpeechEngineError> readOrCreate(const std::filesystem::path& folder,
                                                    const Json& defaults) {
    const auto file = folder / kParameterFile;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        // The error from this call is not checked; a folder that cannot be made shows up as the
        // write failure below.
        std::filesystem::create_directories(folder, error);
        // The defaults go to a ".partial" file that is renamed into place, so a failed write
        // leaves no half-written config.json under the real name.
        const auto temporary = folder / (std::string(kParameterFile) + ".partial");
        {
            // The stream lives in its own block so it is flushed and closed before the rename.
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << defaults.dump(2) << '\n';
            if (!out.good()) {
                return std::unexpected(loadFailed("cannot write " + file.string()));
            }
        }
        std::filesystem::rename(temporary, file, error);
        if (error) {
            return std::unexpected(loadFailed("cannot write " + file.string() + ": " + error.message()));
        }
        // A file just written is not read back; the defaults it holds are returned directly.
        return defaults;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    // With no callback and exceptions turned off, malformed JSON yields a discarded value instead
    // of throwing.
    Json json = Json::parse(buffer.str(), nullptr, false);
    // A read error other than reaching the end also marks the file unreadable, even if the bytes
    // read so far parsed.
    if (!in.good() && !in.eof()) {
        json = Json::value_t::discarded;
    }
    // The top level must be an object; an array or a bare number is refused in the same way as
    // broken JSON.
    if (json.is_discarded() || !json.is_object()) {
        return std::unexpected(loadFailed("unreadable " + file.string()));
    }
    return json;
}

// Each of the keys the file holds, checked against its range.
std::expected<void, SpeechEngineError> readKeys(const Json& json, const std::filesystem::path& file,
                                                const std::vector<Key>& keys) {
    for (const auto& key : keys) {
        // An absent key keeps the value already behind its pointer, which is the default.
        if (!json.contains(key.name)) {
            continue;
        }
        const Json& read = json[key.name];
        // is_number accepts integers and floating values but not booleans or strings. Checking
        // before assigning means a refused key leaves its target unchanged.
        if (!read.is_number() || !key.admits(read.get<double>())) {
            return std::unexpected(refused(file, key, read));
        }
        *key.value = read.get<double>();
    }
    return {};
}

// One scale per cepstral coefficient after the first; each divides its coefficient's values.
constexpr double kMinScale = 0.01;
constexpr double kMaxScale = 1000;

std::expected<bool, SpeechEngineError> readScales(const Json& json, const std::filesystem::path& file,
                                                  std::vector<double>& scales) {
    // False means the list was not given, so read() can derive the scales from the coefficient
    // count.
    if (!json.contains("cepstralScales")) {
        return false;
    }
    const auto& list = json["cepstralScales"];
    const auto wrong = [&] {
        return loadFailed(file.string() + ": \"cepstralScales\" must be a list of numbers from " +
                          number(kMinScale) + " to " + number(kMaxScale) +
                          ", one per coefficient after the first");
    };
    if (!list.is_array()) {
        return std::unexpected(wrong());
    }
    std::vector<double> read;
    for (const auto& item : list) {
        // A single bad item rejects the whole list.
        if (!item.is_number() || !(item.get<double>() >= kMinScale && item.get<double>() <= kMaxScale)) {
            return std::unexpected(wrong());
        }
        read.push_back(item.get<double>());
    }
    // The scales are replaced only after every item has passed. An empty list is accepted here and
    // then fails the count check in read(), because at least one scale is always required.
    scales = std::move(read);
    return true;
}

} // namespace

std::expected<SpeakerDiarizationEngine::Parameters, SpeechEngineError>
DiarizerParameterFiles::read(const std::filesystem::path& repositoryFolder) {
    SpeakerDiarizationEngine::Parameters p;
    auto& seg = p.segmenter;
    auto& emb = p.embedder;
    auto& clu = p.clusterer;
    // The integer fields are read through double copies, because Key points only at doubles; they
    // are converted back once the whole load has succeeded.
    double coefficients = emb.coefficients;
    double soundClasses = emb.soundClasses;
    // Every number a folder's file may set, with its range; a folder written by an earlier version
    // (whose keys of another meaning are ignored) still loads. The bounds keep frame and piece
    // counts, loop lengths and conversions to integers within what the audio's length allows.
    const std::vector<Key> segmenterKeys = {{"windowSeconds", &seg.windowSeconds, 1, 600},
                                            {"speechAboveFloorDb", &seg.speechAboveFloorDb, 0, 60},
                                            {"absoluteFloorDb", &seg.absoluteFloorDb, -150, 0},
                                            {"minSpeechSeconds", &seg.minSpeechSeconds, 0, 10},
                                            {"minSilenceSeconds", &seg.minSilenceSeconds, 0, 10},
                                            {"hangoverSeconds", &seg.hangoverSeconds, 0, 10},
                                            {"tailHangoverSeconds", &seg.tailHangoverSeconds, 0, 10},
                                            {"labelGapSeconds", &seg.labelGapSeconds, 0, 60},
                                            {"changeWindowSeconds", &seg.changeWindowSeconds, 0.1, 30},
                                            {"changePenalty", &seg.changePenalty, 0, 100}};
    const std::vector<Key> embedderKeys = {{"coefficients", &coefficients, 2, 40, false, false, true},
                                           // Each half of a piece needs half a second of speech.
                                           {"pieceSeconds", &emb.pieceSeconds, 1, 60},
                                           {"featureAboveFloorDb", &emb.featureAboveFloorDb, 0, 60},
                                           {"pitchWeight", &emb.pitchWeight, 0, 100},
                                           {"soundClasses", &soundClasses, 0, 64, false, false, true},
                                           {"soundClassRemoval", &emb.soundClassRemoval, 0, 1},
                                           {"backgroundShare", &emb.backgroundShare, 0, 1, false, true},
                                           {"backgroundMarginDb", &emb.backgroundMarginDb, 0, 60},
                                           {"spreadWeight", &emb.spreadWeight, 0, 100},
                                           {"noiseRemoval", &emb.noiseRemoval, 0, 1}};
    const std::vector<Key> clustererKeys = {
        {"splitOverHalfDistance", &clu.splitOverHalfDistance, 0, 100, true},
        {"minSplitDistance", &clu.minSplitDistance, 0, 1000},
        {"fewPiecesDistance", &clu.fewPiecesDistance, 0, 1000},
        {"minPieceSpeechSeconds", &clu.minPieceSpeechSeconds, 0, 60},
        {"foldBelowSpeechShare", &clu.foldBelowSpeechShare, 0, 1},
        {"foldOverHalfDistance", &clu.foldOverHalfDistance, 0, 100},
        {"splitMeansOverHalfDistance", &clu.splitMeansOverHalfDistance, 0, 100, true},
        {"splitMeansSpread", &clu.splitMeansSpread, 0, 100},
        {"minSpeakerSpeechSeconds", &clu.minSpeakerSpeechSeconds, 0, 3600},
        {"minSpeakerSpeechShare", &clu.minSpeakerSpeechShare, 0, 1},
        {"keepPitchApartSemitones", &clu.keepPitchApartSemitones, 0, 48},
        {"minNeighbourPairs", &clu.minNeighbourPairs, 0, 100000},
        {"whiteningShrinkage", &clu.whiteningShrinkage, 0, 1},
        {"halvesSplitMinT", &clu.halvesSplitMinT, 0, 1000},
        {"halvesSplitMinSeparation", &clu.halvesSplitMinSeparation, 0, 1000},
        {"halvesSplitWeakerShare", &clu.halvesSplitWeakerShare, 0, 1, true},
        {"largeClusterOverNext", &clu.largeClusterOverNext, 0, 1000},
        {"largeClusterMinT", &clu.largeClusterMinT, 0, 1000},
        {"fairlyLargeClusterOverNext", &clu.fairlyLargeClusterOverNext, 0, 1000},
        {"fairlyLargeClusterMinT", &clu.fairlyLargeClusterMinT, 0, 1000},
        {"noisyMeansCheckAboveFloorDb", &clu.noisyMeansCheckAboveFloorDb, 0, 120}};
    // Each folder is paired with its key list, and the list's address is what marks the embedder
    // folder below.
    const std::vector<std::pair<const char*, const std::vector<Key>*>> folders = {
        {SpeakerDiarizationEngine::kSegmenterFolder, &segmenterKeys},
        {SpeakerDiarizationEngine::kEmbedderFolder, &embedderKeys},
        {SpeakerDiarizationEngine::kClustererFolder, &clustererKeys}};
    bool scalesGiven = false;
    std::filesystem::path embedderFile;
    for (const auto& [folder, keys] : folders) {
        Json defaults = Json::object();
        for (const auto& key : *keys) {
            defaults[key.name] = *key.value;
        }
        const bool embedder = keys == &embedderKeys;
        if (embedder) {
            // These overwrite the double copies so the written file shows whole numbers, and they
            // add the scale list that readKeys never handles.
            defaults["coefficients"] = emb.coefficients;
            defaults["soundClasses"] = emb.soundClasses;
            defaults["cepstralScales"] = emb.cepstralScales;
        }
        const auto file = repositoryFolder / folder / kParameterFile;
        auto json = readOrCreate(repositoryFolder / folder, defaults);
        if (!json) {
            return std::unexpected(json.error());
        }
        // The first refused key ends the load; keys already written into `p` do not matter,
        // because `p` is then discarded.
        if (auto read = readKeys(*json, file, *keys); !read) {
            return std::unexpected(read.error());
        }
        if (embedder) {
            auto scales = readScales(*json, file, emb.cepstralScales);
            if (!scales) {
                return std::unexpected(scales.error());
            }
            scalesGiven = *scales;
            embedderFile = file;
        }
    }
    // coefficients is at least 2 by its range, so dims is at least 1; 13 coefficients need 12
    // scales.
    const auto dims = static_cast<std::size_t>(coefficients) - 1;
    // A folder that sets the number of coefficients but not their scales takes today's scales for
    // as many coefficients as it asks for (any beyond today's count take the last one).
    if (!scalesGiven) {
        // For example, 12 default scales and 20 coefficients give 19 scales, the last 7 being
        // copies of the 12th.
        emb.cepstralScales.resize(dims, emb.cepstralScales.back());
    }
    // When scales were derived this always holds, so only a list given in the file can fail here.
    if (emb.cepstralScales.size() != dims) {
        return std::unexpected(loadFailed(embedderFile.string() + ": \"cepstralScales\" must hold " +
                                          std::to_string(dims) +
                                          " numbers, one per coefficient after the first, not " +
                                          std::to_string(emb.cepstralScales.size())));
    }
    // The casts are exact, because both keys passed the whole-number check.
    emb.coefficients = static_cast<int>(coefficients);
    emb.soundClasses = static_cast<int>(soundClasses);
    return p;
}

} // namespace vz
