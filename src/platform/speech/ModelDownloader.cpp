/*
 * Downloads a URL into a part file, resuming from its current length with an HTTP range. It
 * retries transient network faults, enforces a byte limit while data arrives and honours a stop
 * token. Before the result is renamed into place it checks the size, the ggml magic, optionally
 * the whole Whisper model, and the SHA-256 and SHA-1 digests. Each attempt builds a Transfer that
 * the curl write and progress callbacks update; download then reads its flags after
 * curl_easy_perform to decide between failing, verifying and retrying.
 */
#include "platform/speech/ModelDownloader.h"

#include "platform/speech/WhisperModelFileCheck.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

namespace vz {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct FileDeleter {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// curl_global_init has to run before handles are made; call_once gives concurrent downloads that
// single call.
void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Reads in 1 MiB chunks and returns lowercase hex; any failure gives nullopt, which compares
// unequal to every expected digest in verify.
std::optional<std::string> fileDigest(const std::filesystem::path& file, const EVP_MD* algorithm) {
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    std::ifstream in(file, std::ios::binary);
    if (!context || !in || EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1) {
        return std::nullopt;
    }
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0 &&
            EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount())) != 1) {
            return std::nullopt;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return std::nullopt;
    }
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// Shared by one attempt of download and both curl callbacks through the user pointer; written,
// tooLarge and writeFailed tell download why the body stopped.
struct Transfer {
    std::filesystem::path partial;
    std::unique_ptr<std::FILE, FileDeleter> file;
    std::int64_t offset = 0; // bytes held before this request
    std::int64_t written = 0;
    std::int64_t limit = 0; // the most the whole file may hold
    bool checkedStatus = false;
    bool writeFailed = false;
    bool tooLarge = false;
    CURL* curl = nullptr;
    const ModelDownloader::Progress* progress = nullptr;
    std::stop_token stop;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    // Done on the first chunk only, once the response headers have arrived.
    if (!transfer.checkedStatus) {
        transfer.checkedStatus = true;
        long status = 0;
        curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
        if (transfer.offset > 0 && status == 200) {
            // The server ignored the range and sends the whole file: start over.
            transfer.file.reset(std::fopen(transfer.partial.c_str(), "wb"));
            transfer.offset = 0;
        }
        // A length announced beyond the limit is refused before any of the body is kept.
        curl_off_t announced = -1;
        // The announced length is this response's body, for a ranged request only the remainder,
        // so offset is added: offset 60, announced 50 and limit 100 give 110, which is refused.
        // Returning 0 makes curl end the transfer with a write error.
        if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0 && transfer.offset + announced > transfer.limit) {
            transfer.tooLarge = true;
            return 0;
        }
    }
    const auto incoming = static_cast<std::int64_t>(size * count);
    // Checked on every chunk as well, since a server may announce no length or send more than it
    // announced.
    if (transfer.offset + transfer.written + incoming > transfer.limit) {
        transfer.tooLarge = true;
        return 0;
    }
    // fwrite counts items, so it is compared with count; a null file, as after a failed reopen
    // above, also counts as a write failure.
    if (!transfer.file || std::fwrite(data, size, count, transfer.file.get()) != count) {
        transfer.writeFailed = true;
        return 0;
    }
    transfer.written += incoming;
    return size * count;
}

int onProgress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    // A non-zero return makes curl abort, so a stop is seen even while no data flows.
    if (transfer.stop.stop_requested()) {
        return 1;
    }
    if (transfer.progress && *transfer.progress) {
        (*transfer.progress)(transfer.offset + transfer.written,
                             total > 0 ? std::optional<std::int64_t>(transfer.offset + total) : std::nullopt);
    }
    return 0;
}

bool retryable(CURLcode code) {
    // Transient network faults only; HTTP error statuses and every other code end the attempts at
    // once.
    switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_COULDNT_CONNECT:
        return true;
    default:
        return false;
    }
}

std::expected<void, SpeechEngineError> verify(const std::filesystem::path& partial,
                                              const ModelDownloader::Expectation& expectation) {
    // Every refusal deletes the part, so the next download starts from zero rather than resuming
    // rejected bytes.
    auto refuse = [&](std::string why) -> std::expected<void, SpeechEngineError> {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::invalidModelFile, std::move(why)));
    };
    std::error_code error;
    const auto size = std::filesystem::file_size(partial, error);
    if (error) {
        return refuse("the downloaded file is missing");
    }
    // Cheap checks come first; the digests, which read the whole file, come last.
    if (expectation.sizeBytes && static_cast<std::int64_t>(size) != *expectation.sizeBytes) {
        return refuse("expected " + std::to_string(*expectation.sizeBytes) + " bytes, got " +
                      std::to_string(size));
    }
    if (!WhisperModelFileCheck::hasGgmlMagic(partial)) {
        return refuse("not a ggml model file");
    }
    if (expectation.wholeWhisperModel) {
        if (auto whole = WhisperModelFileCheck::verify(partial); !whole) {
            return refuse(whole.error());
        }
    }
    if (expectation.sha256Hex && fileDigest(partial, EVP_sha256()) != *expectation.sha256Hex) {
        return refuse("SHA-256 does not match");
    }
    if (expectation.sha1Hex && fileDigest(partial, EVP_sha1()) != *expectation.sha1Hex) {
        return refuse("SHA-1 does not match");
    }
    return {};
}

} // namespace

std::expected<void, SpeechEngineError>
ModelDownloader::download(const std::string& url, const std::filesystem::path& destination,
                          const Expectation& expectation, const Progress& progress, std::stop_token stop,
                          int attempts, std::optional<std::filesystem::path> partialFile) {
    initialiseCurl();
    std::error_code error;
    // Without an explicit part file, the destination path with ".part" appended is used.
    const auto partial = partialFile.value_or(std::filesystem::path(destination.string() + ".part"));
    std::filesystem::create_directories(partial.parent_path(), error);
    if (error) {
        return std::unexpected(
            SpeechEngineError(SpeechEngineError::Case::downloadFailed,
                              "cannot create " + partial.parent_path().string() + ": " + error.message()));
    }
    // A known exact size is also the limit; otherwise maxSizeBytes caps the file.
    const std::int64_t limit = expectation.sizeBytes.value_or(expectation.maxSizeBytes);
    std::string lastProblem = "no attempt was made";
    // At least one attempt, even when attempts is zero or negative.
    for (int attempt = 0; attempt < std::max(1, attempts); ++attempt) {
        Transfer transfer;
        transfer.partial = partial;
        transfer.limit = limit;
        // Each attempt measures the part again, so bytes kept by a cut attempt are resumed rather
        // than fetched again.
        transfer.offset = std::filesystem::exists(partial, error)
                              ? static_cast<std::int64_t>(std::filesystem::file_size(partial, error))
                              : 0;
        if (transfer.offset > limit) {
            // Left by a transfer under another limit: nothing of it can be part of this file.
            std::filesystem::remove(partial, error);
            transfer.offset = 0;
        }
        // Append mode, so new bytes follow those already held.
        transfer.file.reset(std::fopen(partial.c_str(), "ab"));
        if (!transfer.file) {
            return std::unexpected(SpeechEngineError(SpeechEngineError::Case::downloadFailed,
                                                     "cannot write " + partial.string()));
        }
        transfer.progress = &progress;
        transfer.stop = stop;
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        if (!curl) {
            return std::unexpected(
                SpeechEngineError(SpeechEngineError::Case::downloadFailed, "libcurl is not usable"));
        }
        transfer.curl = curl.get();
        // An open-ended range from the first missing byte, e.g. "1048576-"; it is only sent when
        // something is already held.
        const std::string range = std::to_string(transfer.offset) + "-";
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        // Both the request and any redirect are limited to http and https.
        curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
        // A status of 400 or above becomes CURLE_HTTP_RETURNED_ERROR instead of an error body
        // written into the part.
        curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
        // A stalled connection (under 1 byte/s for a minute) counts as cut and is resumed.
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
        // Keeps curl from using signals for its timeouts, which matters when transfers run on
        // several threads.
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, onData);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
        // Needed for curl to call onProgress at all, which is also where a stop is noticed.
        curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &transfer);
        if (transfer.offset > 0) {
            curl_easy_setopt(curl.get(), CURLOPT_RANGE, range.c_str());
        }
        const CURLcode code = curl_easy_perform(curl.get());
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        transfer.file.reset(); // flush before checking
        // Checked before the stop so that an oversized part is removed in every case.
        if (transfer.tooLarge) {
            std::filesystem::remove(partial, error);
            return std::unexpected(SpeechEngineError(SpeechEngineError::Case::invalidModelFile,
                                                     "the server sent more than the expected " +
                                                         std::to_string(limit) + " bytes"));
        }
        // The part is kept on a stop, so a later call resumes it.
        if (stop.stop_requested()) {
            return std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
        }
        if (code == CURLE_OK || (code == CURLE_HTTP_RETURNED_ERROR && status == 416 && transfer.offset > 0)) {
            // 416: the part already holds the whole file.
            if (auto checked = verify(partial, expectation); !checked) {
                return checked;
            }
            // std::filesystem::rename replaces an existing file at the destination.
            std::filesystem::create_directories(destination.parent_path(), error);
            if (!error) {
                std::filesystem::rename(partial, destination, error);
            }
            if (error) {
                return std::unexpected(
                    SpeechEngineError(SpeechEngineError::Case::downloadFailed,
                                      "cannot move the model into place: " + error.message()));
            }
            return {};
        }
        // A local write failure is not retried.
        if (transfer.writeFailed) {
            return std::unexpected(SpeechEngineError(SpeechEngineError::Case::downloadFailed,
                                                     "cannot write " + partial.string()));
        }
        // Kept for the final error in case no later attempt succeeds.
        lastProblem = code == CURLE_HTTP_RETURNED_ERROR ? "HTTP status " + std::to_string(status)
                                                        : curl_easy_strerror(code);
        // Non-transient failures end the loop without spending the remaining attempts.
        if (!retryable(code)) {
            break;
        }
    }
    return std::unexpected(
        SpeechEngineError(SpeechEngineError::Case::downloadFailed, url + ": " + lastProblem));
}

} // namespace vz
