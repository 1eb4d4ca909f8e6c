#pragma once

#include "app/model/AppModel.h"
#include "support/GuiApp.h"
#include "ui/theme/Theme.h"

#include "../../app/model/AppModelFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <atomic>
#include <memory>

namespace vz::test {

// Records what the model asks of the permission assistant.
class RecordingPermissionAssistant final : public PermissionAssisting {
public:
    struct Request {
        Panel panel;
        std::optional<QRect> sourceFrame;
    };
    std::vector<Request> requests;
    int dismissals = 0;

    void present(Panel panel, std::optional<QRect> sourceFrame) override {
        requests.push_back({panel, sourceFrame});
    }
    void dismiss() override { ++dismissals; }
};

// A model on temporary folders whose npm answers with a global folder that is, or is not,
// writable, and whose installs are answered by the test.
struct SetupModel {
    AppModelFixture fixture;
    std::atomic<bool> npmPrefixWritable{true};
    std::function<std::expected<CodexReadiness, MemoHarnessInstallError>()> codexInstall = [] {
        return CodexReadiness{.status = CodexReadiness::Status::ready};
    };
    std::atomic<int> codexInstalls{0};
    std::atomic<int> openCodeInstalls{0};
    std::shared_ptr<RecordingPermissionAssistant> assistant =
        std::make_shared<RecordingPermissionAssistant>();

    AppModelDependencies dependencies(std::vector<std::string> languages = {"en-US"}) {
        AppModelDependencies deps = fixture.dependencies(std::move(languages));
        deps.permissionAssistant = assistant;
        deps.npmInstallPlanProvider = [this](MemoHarness, std::stop_token) {
            NpmInstallPlan plan;
            if (!npmPrefixWritable) {
                plan.prefix = "~/.local";
            }
            return plan;
        };
        deps.codexInstallProvider = [this](CodexMemoService&, const std::vector<std::string>&,
                                           std::stop_token) {
            ++codexInstalls;
            return codexInstall();
        };
        deps.openCodeInstallProvider =
            [this](OpenCodeMemoService&, const std::vector<std::string>&,
                   std::stop_token) -> std::expected<OpenCodeReadiness, MemoHarnessInstallError> {
            ++openCodeInstalls;
            return OpenCodeReadiness{.status = OpenCodeReadiness::Status::ready};
        };
        return deps;
    }

    std::unique_ptr<AppModel> create(std::vector<std::string> languages = {"en-US"}) {
        guiApp();
        auto model = AppModel::create(dependencies(std::move(languages)));
        if (!model) {
            ADD_FAILURE() << model.error().toStdString();
            return nullptr;
        }
        return std::move(*model);
    }
};

template <typename T = QWidget> T* child(const QObject& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}

inline QString labelText(const QObject& parent, const char* name) {
    auto* label = child<QLabel>(parent, name);
    return label ? label->text() : QStringLiteral("<none>");
}

inline QString buttonText(const QObject& parent, const char* name) {
    auto* button = child<QAbstractButton>(parent, name);
    return button ? button->text() : QStringLiteral("<none>");
}

} // namespace vz::test
