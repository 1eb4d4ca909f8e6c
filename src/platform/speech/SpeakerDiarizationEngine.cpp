#include "platform/speech/SpeakerDiarizationEngine.h"

#include "platform/speech/MfccExtractor.h"
#include "platform/speech/VoiceActivityDetector.h"

#include <nlohmann/json.hpp>
#include <optional>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

namespace vz {
namespace {

constexpr const char* kParameterFile = "config.json";
constexpr double kHopSeconds = 0.010;

using Json = nlohmann::json;

// Runs `work(index)` for index 0..count-1 on up to `workers` threads.
template <typename Work> void parallelFor(std::size_t count, int workers, Work work) {
    const auto threads = static_cast<std::size_t>(std::clamp<std::size_t>(
        static_cast<std::size_t>(std::max(workers, 1)), 1, std::max<std::size_t>(count, 1)));
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i, 0);
        }
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (std::size_t i = next++; i < count; i = next++) {
                work(i, t);
            }
        });
    }
}

// Reads one parameter file, or writes it with the defaults when it is missing. A file that exists
// but cannot be read is an error: it is reported, never replaced.
std::expected<Json, SpeechEngineError> readOrCreate(const std::filesystem::path& folder,
                                                    const Json& defaults) {
    const auto file = folder / kParameterFile;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        std::filesystem::create_directories(folder, error);
        const auto temporary = folder / (std::string(kParameterFile) + ".partial");
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << defaults.dump(2) << '\n';
            if (!out.good()) {
                return std::unexpected(SpeechEngineError(SpeechEngineError::Case::modelLoadFailed,
                                                         "cannot write " + file.string()));
            }
        }
        std::filesystem::rename(temporary, file, error);
        if (error) {
            return std::unexpected(
                SpeechEngineError(SpeechEngineError::Case::modelLoadFailed,
                                  "cannot write " + file.string() + ": " + error.message()));
        }
        return defaults;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    Json json = Json::parse(buffer.str(), nullptr, false);
    if (!in.good() && !in.eof()) {
        json = Json::value_t::discarded;
    }
    if (json.is_discarded() || !json.is_object()) {
        return std::unexpected(
            SpeechEngineError(SpeechEngineError::Case::modelLoadFailed, "unreadable " + file.string()));
    }
    return json;
}

// A number from a parameter file; a missing key keeps the default, a wrong type is an error.
bool readNumber(const Json& json, const char* key, double& value) {
    if (!json.contains(key)) {
        return true;
    }
    if (!json[key].is_number()) {
        return false;
    }
    value = json[key].get<double>();
    return std::isfinite(value);
}

// Fundamental frequency of the 32 ms frame starting at `begin`, by normalised autocorrelation
// over 60-400 Hz; none when the frame is not clearly voiced.
std::optional<double> framePitchHz(std::span<const float> samples, std::size_t begin) {
    constexpr std::size_t kWindow = 512;
    constexpr std::size_t kMinLag = 40;  // 400 Hz
    constexpr std::size_t kMaxLag = 266; // 60 Hz
    if (begin + kWindow + kMaxLag > samples.size()) {
        return std::nullopt;
    }
    const float* x = samples.data() + begin;
    double energy0 = 0;
    for (std::size_t i = 0; i < kWindow; ++i) {
        energy0 += double(x[i]) * x[i];
    }
    if (energy0 <= 1e-8) {
        return std::nullopt;
    }
    double best = 0;
    std::size_t bestLag = 0;
    for (std::size_t lag = kMinLag; lag <= kMaxLag; ++lag) {
        double cross = 0;
        double energy1 = 0;
        for (std::size_t i = 0; i < kWindow; ++i) {
            cross += double(x[i]) * x[i + lag];
            energy1 += double(x[i + lag]) * x[i + lag];
        }
        const double r = cross / std::sqrt(energy0 * energy1 + 1e-12);
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    if (best < 0.6 || bestLag == 0) {
        return std::nullopt;
    }
    return 16000.0 / double(bestLag);
}

bool readScales(const Json& json, std::vector<double>& scales) {
    if (!json.contains("cepstralScales")) {
        return true;
    }
    const auto& list = json["cepstralScales"];
    if (!list.is_array()) {
        return false;
    }
    std::vector<double> read;
    for (const auto& item : list) {
        if (!item.is_number() || !(item.get<double>() > 0)) {
            return false;
        }
        read.push_back(item.get<double>());
    }
    scales = std::move(read);
    return true;
}

struct Piece {
    std::size_t region = 0;
    double start = 0;
    double end = 0;
    double speechSeconds = 0;
    std::vector<float> embedding;
};

double distance(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - b[i];
        sum += d * d;
    }
    return std::sqrt(sum / double(std::max<std::size_t>(1, a.size())));
}

// Average-linkage clustering up to `threshold`; returns a cluster id per item.
std::vector<int> agglomerate(const std::vector<Piece>& pieces, double threshold, double minShare) {
    const std::size_t n = pieces.size();
    std::vector<std::vector<double>> d(n, std::vector<double>(n, 0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            d[i][j] = d[j][i] = distance(pieces[i].embedding, pieces[j].embedding);
        }
    }
    std::vector<std::size_t> size(n, 1);
    std::vector<double> speech(n);
    std::vector<bool> alive(n, true);
    std::vector<std::size_t> owner(n);
    double totalSpeech = 0;
    for (std::size_t i = 0; i < n; ++i) {
        owner[i] = i;
        speech[i] = pieces[i].speechSeconds;
        totalSpeech += speech[i];
    }
    auto merge = [&](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < n; ++k) {
            if (alive[k] && k != a && k != b) {
                d[a][k] = d[k][a] =
                    (d[a][k] * double(size[a]) + d[b][k] * double(size[b])) / double(size[a] + size[b]);
            }
        }
        size[a] += size[b];
        speech[a] += speech[b];
        alive[b] = false;
        for (auto& o : owner) {
            if (o == b) {
                o = a;
            }
        }
    };
    auto closestPair = [&](auto accept) {
        double best = std::numeric_limits<double>::infinity();
        std::pair<std::size_t, std::size_t> pair{n, n};
        for (std::size_t i = 0; i < n; ++i) {
            if (!alive[i]) {
                continue;
            }
            for (std::size_t j = i + 1; j < n; ++j) {
                if (alive[j] && d[i][j] < best && accept(i, j)) {
                    best = d[i][j];
                    pair = {i, j};
                }
            }
        }
        return std::make_pair(best, pair);
    };
    while (true) {
        auto [best, pair] = closestPair([](std::size_t, std::size_t) { return true; });
        if (pair.first == n || best > threshold) {
            break;
        }
        merge(pair.first, pair.second);
    }
    // Fold clusters with too small a share of the speech into their nearest neighbour.
    while (true) {
        std::size_t smallest = n;
        for (std::size_t i = 0; i < n; ++i) {
            if (alive[i] && speech[i] < minShare * totalSpeech &&
                (smallest == n || speech[i] < speech[smallest])) {
                smallest = i;
            }
        }
        if (smallest == n) {
            break;
        }
        std::size_t nearest = n;
        for (std::size_t k = 0; k < n; ++k) {
            if (alive[k] && k != smallest && (nearest == n || d[smallest][k] < d[smallest][nearest])) {
                nearest = k;
            }
        }
        if (nearest == n) {
            break;
        }
        merge(nearest, smallest);
    }
    std::vector<int> ids(n);
    for (std::size_t i = 0; i < n; ++i) {
        ids[i] = static_cast<int>(owner[i]);
    }
    return ids;
}

} // namespace

std::shared_ptr<const SpeakerDiarizationEngine> SpeakerDiarizationEngine::make(const Parameters& parameters,
                                                                               const Settings& settings) {
    return std::shared_ptr<const SpeakerDiarizationEngine>(
        new SpeakerDiarizationEngine(parameters, settings));
}

std::expected<std::shared_ptr<const SpeakerDiarizationEngine>, SpeechEngineError>
SpeakerDiarizationEngine::load(const Settings& settings) {
    Parameters p;
    const auto& root = settings.repositoryFolder;
    const Json segmenterDefaults = {{"windowSeconds", p.segmenter.windowSeconds},
                                    {"aboveFloorDb", p.segmenter.aboveFloorDb},
                                    {"absoluteFloorDb", p.segmenter.absoluteFloorDb},
                                    {"minSpeechSeconds", p.segmenter.minSpeechSeconds},
                                    {"minSilenceSeconds", p.segmenter.minSilenceSeconds}};
    const Json embedderDefaults = {{"coefficients", p.embedder.coefficients},
                                   {"pieceSeconds", p.embedder.pieceSeconds},
                                   {"pitchWeight", p.embedder.pitchWeight},
                                   {"cepstralScales", p.embedder.cepstralScales}};
    const Json clustererDefaults = {{"distanceThreshold", p.clusterer.distanceThreshold},
                                    {"minSpeechShare", p.clusterer.minSpeechShare}};
    auto segmenter = readOrCreate(root / kSegmenterFolder, segmenterDefaults);
    if (!segmenter) {
        return std::unexpected(segmenter.error());
    }
    auto embedder = readOrCreate(root / kEmbedderFolder, embedderDefaults);
    if (!embedder) {
        return std::unexpected(embedder.error());
    }
    auto clusterer = readOrCreate(root / kClustererFolder, clustererDefaults);
    if (!clusterer) {
        return std::unexpected(clusterer.error());
    }
    double coefficients = p.embedder.coefficients;
    const bool ok = readNumber(*segmenter, "windowSeconds", p.segmenter.windowSeconds) &&
                    readNumber(*segmenter, "aboveFloorDb", p.segmenter.aboveFloorDb) &&
                    readNumber(*segmenter, "absoluteFloorDb", p.segmenter.absoluteFloorDb) &&
                    readNumber(*segmenter, "minSpeechSeconds", p.segmenter.minSpeechSeconds) &&
                    readNumber(*segmenter, "minSilenceSeconds", p.segmenter.minSilenceSeconds) &&
                    readNumber(*embedder, "coefficients", coefficients) &&
                    readNumber(*embedder, "pieceSeconds", p.embedder.pieceSeconds) &&
                    readNumber(*embedder, "pitchWeight", p.embedder.pitchWeight) &&
                    readScales(*embedder, p.embedder.cepstralScales) &&
                    readNumber(*clusterer, "distanceThreshold", p.clusterer.distanceThreshold) &&
                    readNumber(*clusterer, "minSpeechShare", p.clusterer.minSpeechShare);
    if (!ok || coefficients < 2 || coefficients > 40 ||
        p.embedder.cepstralScales.size() != static_cast<std::size_t>(coefficients) - 1 ||
        p.segmenter.windowSeconds < 1 || p.embedder.pieceSeconds <= 0) {
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::modelLoadFailed,
                                                 "invalid diarizer parameters in " + root.string()));
    }
    p.embedder.coefficients = static_cast<int>(coefficients);
    return make(p, settings);
}

std::expected<DiarizationOutput, SpeechEngineError>
SpeakerDiarizationEngine::diarize(std::span<const float> samples, std::stop_token stop) const {
    DiarizationOutput output;
    if (samples.empty()) {
        return output;
    }
    const auto& seg = m_parameters.segmenter;
    VoiceActivityDetector::Parameters vadParameters;
    vadParameters.aboveFloorDb = seg.aboveFloorDb;
    vadParameters.absoluteFloorDb = seg.absoluteFloorDb;
    vadParameters.minSpeechSeconds = seg.minSpeechSeconds;
    vadParameters.minSilenceSeconds = seg.minSilenceSeconds;
    const VoiceActivityDetector vad(vadParameters);

    // 1. Segmentation over analysis windows.
    const auto levels = vad.frameLevels(samples);
    const std::size_t frames = levels.size();
    const auto windowFrames = static_cast<std::size_t>(seg.windowSeconds / kHopSeconds);
    const std::size_t step =
        m_settings.fullRedundancy ? std::max<std::size_t>(1, windowFrames / 2) : windowFrames;
    std::vector<std::pair<std::size_t, std::size_t>> windows;
    for (std::size_t begin = 0;; begin += step) {
        windows.emplace_back(begin, std::min(frames, begin + windowFrames));
        if (begin + windowFrames >= frames) {
            break;
        }
    }
    const int segmenterWorkers = std::max(1, m_settings.segmenterWorkers);
    std::vector<std::vector<int>> votes(static_cast<std::size_t>(segmenterWorkers),
                                        std::vector<int>(frames, 0));
    parallelFor(windows.size(), segmenterWorkers, [&](std::size_t i, std::size_t worker) {
        vad.classify(levels, windows[i].first, windows[i].second, votes[worker]);
    });
    std::vector<bool> speech(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (const auto& v : votes) {
            sum += v[f];
        }
        speech[f] = sum > 0;
    }
    auto regions = vad.regionsFromFrames(speech);
    const double duration = double(samples.size()) / MfccExtractor::kSampleRateHz;
    for (auto& region : regions) {
        region.end = std::min(region.end, duration);
    }
    if (regions.empty()) {
        return output;
    }
    if (stop.stop_requested()) {
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
    }

    // 2. Embeddings of the pieces of each region.
    const MfccExtractor mfcc(static_cast<std::size_t>(m_parameters.embedder.coefficients));
    const std::size_t dims = mfcc.coefficients();
    std::vector<Piece> pieces;
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const double length = regions[r].end - regions[r].start;
        const auto count =
            static_cast<std::size_t>(std::max(1.0, std::round(length / m_parameters.embedder.pieceSeconds)));
        for (std::size_t k = 0; k < count; ++k) {
            Piece piece;
            piece.region = r;
            piece.start = regions[r].start + length * double(k) / double(count);
            piece.end = regions[r].start + length * double(k + 1) / double(count);
            pieces.push_back(std::move(piece));
        }
    }
    const int embedderWorkers = m_settings.embedderWorkers.value_or(segmenterWorkers);
    parallelFor(pieces.size(), embedderWorkers, [&](std::size_t i, std::size_t) {
        auto& piece = pieces[i];
        const auto first = static_cast<std::size_t>(piece.start / kHopSeconds);
        const auto last = std::min(frames, static_cast<std::size_t>(std::ceil(piece.end / kHopSeconds)));
        std::vector<float> features((last > first ? last - first : 0) * dims);
        mfcc.compute(samples, first, last, features);
        std::vector<double> sum(dims, 0), squares(dims, 0);
        std::size_t used = 0;
        for (int pass = 0; pass < 2 && used == 0; ++pass) {
            for (std::size_t f = first; f < last; ++f) {
                if (pass == 0 && !speech[f]) {
                    continue;
                }
                ++used;
                for (std::size_t c = 1; c < dims; ++c) {
                    const double v = features[(f - first) * dims + c];
                    sum[c] += v;
                    squares[c] += v * v;
                }
            }
        }
        piece.speechSeconds = double(used) * kHopSeconds;
        std::vector<double> pitches;
        for (std::size_t f = first; f < last; f += 2) {
            if (speech[f]) {
                if (auto hz = framePitchHz(samples, f * MfccExtractor::kHop)) {
                    pitches.push_back(*hz);
                }
            }
        }
        double pitch = 0;
        if (!pitches.empty()) {
            std::nth_element(pitches.begin(),
                             pitches.begin() + static_cast<std::ptrdiff_t>(pitches.size() / 2),
                             pitches.end());
            pitch = std::log2(pitches[pitches.size() / 2]);
        }
        piece.embedding.push_back(static_cast<float>(pitch * m_parameters.embedder.pitchWeight));
        const double n = double(std::max<std::size_t>(1, used));
        const auto& scales = m_parameters.embedder.cepstralScales;
        for (std::size_t c = 1; c < dims && c <= scales.size(); ++c) {
            piece.embedding.push_back(static_cast<float>(sum[c] / n / scales[c - 1]));
        }
    });
    if (stop.stop_requested()) {
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
    }

    // 3. Clustering, then speaker indices in order of first appearance.
    const auto clusters =
        agglomerate(pieces, m_parameters.clusterer.distanceThreshold, m_parameters.clusterer.minSpeechShare);
    std::map<int, int> index;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!index.contains(clusters[i])) {
            const int next = static_cast<int>(index.size());
            index[clusters[i]] = next;
        }
    }
    output.speakerCount = static_cast<int>(index.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const int speaker = index[clusters[i]];
        if (!output.segments.empty() && pieces[i - 1].region == pieces[i].region &&
            output.segments.back().speakers.front() == speaker) {
            output.segments.back().end = static_cast<float>(pieces[i].end);
            continue;
        }
        output.segments.push_back(
            {static_cast<float>(pieces[i].start), static_cast<float>(pieces[i].end), {speaker}, {}});
    }
    return output;
}

} // namespace vz
