#pragma once

#include "app/model/AppError.h"
#include "app/model/CodexInstallState.h"
#include "app/model/WorkerThreads.h"
#include "core/records/MemoHarness.h"
#include "core/memo/NpmInstallPlan.h"
#include "core/text/AppLanguage.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

class HarnessCatalog;
class HarnessHost;

// The install of one harness's tool with npm: the confirmation and the command it shows, the
// install's state, and whether the install guide stays up. The install and the question for
// npm's command run on worker threads. Lives on the main thread.
class HarnessInstall : public QObject {
    Q_OBJECT
    Q_PROPERTY(vz::CodexInstallState state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(bool keepsGuideVisible READ keepsGuideVisible WRITE setKeepsGuideVisible NOTIFY
                   keepsGuideVisibleChanged)
    Q_PROPERTY(bool isConfirmationPresented READ isConfirmationPresented WRITE setIsConfirmationPresented
                   NOTIFY isConfirmationPresentedChanged)

public:
    // How an install ended: an error, or a tool that installed but is not ready (its sentence),
    // or neither when the tool is ready.
    struct Outcome {
        std::optional<AppError> error;
        std::optional<QString> notReadyText;
    };
    // Both run on a worker thread and may block; a stop request ends them.
    using Installer = std::function<Outcome(const std::vector<std::string>& extraArguments, std::stop_token)>;
    using PlanProvider = std::function<NpmInstallPlan(std::stop_token)>;

    struct Params {
        MemoHarness harness = MemoHarness::codex;
        Installer installer;
        PlanProvider planProvider;
        std::string_view npmPackage;
    };

    // The host takes the banner and the readiness refresh after an install; the catalog is
    // loaded again once the tool is there.
    HarnessInstall(Params params, HarnessHost& host, HarnessCatalog& catalog, QObject* parent = nullptr);
    ~HarnessInstall() override;

    MemoHarness harness() const { return m_params.harness; }
    const CodexInstallState& state() const { return m_state; }
    bool keepsGuideVisible() const { return m_keepsGuideVisible; }
    bool isConfirmationPresented() const { return m_isConfirmationPresented; }
    void setState(const CodexInstallState& value);
    void setKeepsGuideVisible(bool value);
    void setIsConfirmationPresented(bool value);

    // Presents the confirmation and asks npm where it would install; nothing while installing.
    void request();
    // The confirmation was accepted: the install runs, at most one at a time.
    void confirm();
    // The npm command the confirmation shows; none while npm is still being asked.
    std::optional<QString> installCommand() const;

    static QString installedMessage(MemoHarness harness, AppLanguage language);
    // The tool's own words on why it is not ready follow, sanitised; an English fallback
    // stands in when it gave none, as the tool's own texts are English.
    static QString notReadyMessage(MemoHarness harness, const std::string& detail, AppLanguage language);
    static QString failedMessage(MemoHarness harness, const AppError& error, AppLanguage language);

signals:
    void stateChanged();
    void keepsGuideVisibleChanged();
    void isConfirmationPresentedChanged();
    void installCommandChanged();

private:
    template <class T> void assign(T& member, const T& value, void (HarnessInstall::*changed)()) {
        const bool differs = !(member == value);
        member = value;
        if (differs) {
            emit(this->*changed)();
        }
    }

    void queryPlan();
    void finish(const Outcome& outcome);

    Params m_params;
    HarnessHost& m_host;
    HarnessCatalog& m_catalog;
    CodexInstallState m_state;
    bool m_keepsGuideVisible = false;
    bool m_isConfirmationPresented = false;
    std::optional<NpmInstallPlan> m_plan;
    std::optional<std::stop_source> m_planTask;
    std::optional<std::stop_source> m_installTask;
    // Last: stopped and joined before anything they use goes away.
    WorkerThreads<HarnessInstall> m_workers{*this};
};

} // namespace vz
