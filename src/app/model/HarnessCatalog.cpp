/*
 * Holds the models one memo harness offers, the loading and error state of fetching them, and the
 * chosen model, which is read from and written to QSettings. load runs the injected loader on
 * m_workers and applies the result in the step that comes back. validateSelection then replaces a
 * choice missing from the list with a preferred fallback. modelIDForGeneration loads the list when
 * needed and hands the caller the id to use, by different rules for codex and opencode.
 */
#include "app/model/HarnessCatalog.h"

#include "app/model/AppLocalization.h"
#include "app/model/StoredText.h"
#include "core/memo/codex/CodexMemoService.h"
#include "core/text/TextCatalog.h"
#include "core/text/UnicodeText.h"

#include <QSettings>

#include <algorithm>

namespace vz {

namespace {

// Slugs are compared exactly, case included.
bool holdsSlug(const std::vector<CodexModelOption>& options, std::string_view slug) {
    return std::any_of(options.begin(), options.end(),
                       [&](const CodexModelOption& option) { return option.slug == slug; });
}

} // namespace

HarnessCatalog::HarnessCatalog(Params params, QObject* parent)
    : QObject(parent), m_params(std::move(params)) {
    // Taken as stored, without writing back.
    m_selectedModelID = storedText(*m_params.settings, m_params.settingsKey)
                            .value_or(AppLocalization::fromUtf8(m_params.defaultModelID));
}

HarnessCatalog::~HarnessCatalog() = default;

void HarnessCatalog::setOptions(const std::vector<CodexModelOption>& value) {
    assign(m_options, value, &HarnessCatalog::optionsChanged);
}

void HarnessCatalog::setIsLoading(bool value) {
    assign(m_isLoading, value, &HarnessCatalog::isLoadingChanged);
}

void HarnessCatalog::setErrorMessage(const std::optional<QString>& value) {
    assign(m_errorMessage, value, &HarnessCatalog::errorMessageChanged);
}

void HarnessCatalog::setSelectedModelID(const QString& value) {
    assign(m_selectedModelID, value, &HarnessCatalog::selectedModelIDChanged);
    // Written to settings on every call, whether or not the choice changed.
    m_params.settings->setValue(QString::fromLatin1(m_params.settingsKey), m_selectedModelID);
}

void HarnessCatalog::loadIfNeeded(std::function<void()> then) {
    // With options already listed or a load in flight, then runs at once and sees the list as it
    // stands, which may still be empty.
    if (!m_options.empty() || m_isLoading) {
        if (then) {
            then();
        }
        return;
    }
    load(std::move(then));
}

void HarnessCatalog::load(std::function<void()> then) {
    // A running load is neither restarted nor waited for; then runs immediately with the current
    // state.
    if (m_isLoading) {
        if (then) {
            then();
        }
        return;
    }
    setIsLoading(true);
    // A previous error is cleared when a new load begins.
    setErrorMessage(std::nullopt);
    // Used when the worker itself fails: it shows the cause as a localized error, ends loading and
    // still calls then.
    auto failed = [then](const std::string& cause) -> WorkerThreads<HarnessCatalog>::Step {
        return [then, cause](HarnessCatalog& catalog) {
            catalog.setErrorMessage(AppLocalization::localizedError(
                AppError::other("The models could not be listed: " + cause), catalog.m_params.language));
            catalog.setIsLoading(false);
            if (then) {
                then();
            }
        };
    };
    m_workers.start(
        [loader = m_params.loader, then = std::move(then)](std::stop_token stop) {
            // Runs off the main thread with the stop token; its result is only examined in the
            // returned step.
            auto loaded = loader(stop);
            return [loaded = std::move(loaded), then](HarnessCatalog& catalog) {
                std::optional<QString> failure;
                // On success the list is replaced and the choice is checked against it; on failure
                // the old list stays and only the error is set.
                if (loaded) {
                    catalog.setOptions(*loaded);
                    catalog.validateSelection();
                } else {
                    failure = AppLocalization::localizedError(loaded.error(), catalog.m_params.language);
                }
                catalog.setErrorMessage(failure);
                catalog.setIsLoading(false);
                if (then) {
                    then();
                }
            };
        },
        std::move(failed));
}

// Keeps a choice that is listed, or any choice while there is no list. Otherwise codex takes its
// default memo model if listed, and opencode takes the preferred model if listed, else the first
// slug containing kOpenCodeFallbackModelText. Either falls back to the first option: options [a,
// b] where only b contains that text choose b for opencode.
void HarnessCatalog::validateSelection() {
    if (m_options.empty() || holdsSlug(m_options, m_selectedModelID.toStdString())) {
        return;
    }
    std::string replacement = m_options.front().slug;
    if (m_params.harness == MemoHarness::codex) {
        if (holdsSlug(m_options, CodexMemoService::defaultMemoModelID)) {
            replacement = std::string(CodexMemoService::defaultMemoModelID);
        }
    } else if (holdsSlug(m_options, kPreferredOpenCodeMemoModelID)) {
        replacement = std::string(kPreferredOpenCodeMemoModelID);
    } else {
        // Case matters: only a lower-case "gpt" counts.
        const auto gpt = std::find_if(m_options.begin(), m_options.end(), [](const CodexModelOption& option) {
            return option.slug.find(kOpenCodeFallbackModelText) != std::string::npos;
        });
        if (gpt != m_options.end()) {
            replacement = gpt->slug;
        }
    }
    setSelectedModelID(AppLocalization::fromUtf8(replacement));
}

void HarnessCatalog::modelIDForGeneration(std::function<void(std::string)> then) {
    loadIfNeeded([this, then = std::move(then)] {
        const auto chosen = [this] { return UnicodeText::trimmed(m_selectedModelID.toStdString()); };
        // For opencode the trimmed choice is passed on as it is when no list exists, even when
        // empty or unknown.
        if (m_params.harness == MemoHarness::opencode) {
            // An empty choice asks for the tool's own default model.
            if (!m_options.empty()) {
                validateSelection();
            }
            then(chosen());
            return;
        }
        // Without a list to check the choice against, the default model is the safe one.
        if (!m_options.empty()) {
            validateSelection();
            std::string id = chosen();
            // A choice that trims to empty falls through to the codex default memo model.
            if (!id.empty()) {
                then(std::move(id));
                return;
            }
        }
        then(std::string(CodexMemoService::defaultMemoModelID));
    });
}

// Shows the listed model's display name; an unlisted choice shows its trimmed id, and an empty one
// shows the localized default-model label.
QString HarnessCatalog::selectedModelName() const {
    const std::string selected = m_selectedModelID.toStdString();
    const auto found = std::find_if(m_options.begin(), m_options.end(),
                                    [&](const CodexModelOption& option) { return option.slug == selected; });
    if (found != m_options.end()) {
        return AppLocalization::fromUtf8(found->displayName);
    }
    const QString chosen = AppLocalization::fromUtf8(UnicodeText::trimmed(m_selectedModelID.toStdString()));
    return chosen.isEmpty() ? AppLocalization::fromUtf8(
                                  TextCatalog::text(AppText::openCodeDefaultModel, m_params.language))
                            : chosen;
}

} // namespace vz
