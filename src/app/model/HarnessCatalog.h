#pragma once

#include "app/model/WorkerThreads.h"
#include "core/memo/MemoGenerating.h"
#include "core/records/MemoHarness.h"
#include "core/memo/codex/CodexModelOption.h"
#include "core/text/AppLanguage.h"

#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class QSettings;

namespace vz {

// One harness's model list and the model chosen from it. The list is asked of the tool on a
// worker thread; the choice is stored in the settings under the harness's own key whenever it is
// assigned. Lives on the main thread.
class HarnessCatalog : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::vector<vz::CodexModelOption> options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY
                   errorMessageChanged)
    Q_PROPERTY(
        QString selectedModelID READ selectedModelID WRITE setSelectedModelID NOTIFY selectedModelIDChanged)

public:
    using Loader =
        std::function<std::expected<std::vector<CodexModelOption>, MemoGenerationError>(std::stop_token)>;

    struct Params {
        MemoHarness harness = MemoHarness::codex;
        // Runs on a worker thread.
        Loader loader;
        QSettings* settings = nullptr;
        const char* settingsKey = "";
        // The choice when the settings hold none.
        std::string_view defaultModelID;
        AppLanguage language = AppLanguage::english;
    };

    // The OpenCode choices the model check prefers.
    static constexpr std::string_view kPreferredOpenCodeMemoModelID = "openai/gpt-5.2";
    static constexpr std::string_view kOpenCodeFallbackModelText = "gpt";

    explicit HarnessCatalog(Params params, QObject* parent = nullptr);
    ~HarnessCatalog() override;

    MemoHarness harness() const { return m_params.harness; }
    const std::vector<CodexModelOption>& options() const { return m_options; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QString& selectedModelID() const { return m_selectedModelID; }

    void setOptions(const std::vector<CodexModelOption>& value);
    void setIsLoading(bool value);
    void setErrorMessage(const std::optional<QString>& value);
    // Stores the choice in the settings, also when it is unchanged.
    void setSelectedModelID(const QString& value);

    // Each calls `then` (when given) on the main thread once its load has ended, or at once when
    // it starts none. Overlapping loads collapse into the first; a failed load keeps the list and
    // the choice it had.
    void load(std::function<void()> then = {});
    void loadIfNeeded(std::function<void()> then = {});
    // Replaces a choice the list does not offer: Codex takes its default model when offered,
    // OpenCode the preferred model, else the first whose id holds a lower-case "gpt"; otherwise
    // the list's first. Nothing changes while the list is empty.
    void validateSelection();
    // The id a memo asks for, once the list has been loaded when it was not: Codex falls back to
    // its default model without a list or a choice; an empty OpenCode id asks for the tool's own.
    void modelIDForGeneration(std::function<void(std::string)> then);
    // The chosen model's name in the list, else the id, else the tool's default in `language`.
    QString selectedModelName() const;

signals:
    void optionsChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void selectedModelIDChanged();

private:
    template <class T> void assign(T& member, const T& value, void (HarnessCatalog::*changed)()) {
        const bool differs = !(member == value);
        member = value;
        if (differs) {
            emit(this->*changed)();
        }
    }

    Params m_params;
    std::vector<CodexModelOption> m_options;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    QString m_selectedModelID;
    // Last: stopped and joined before anything they use goes away.
    WorkerThreads<HarnessCatalog> m_workers{*this};
};

} // namespace vz
