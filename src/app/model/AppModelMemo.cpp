#include "app/model/AppModel.h"

namespace vz {

QString AppModel::selectedOpenCodeMemoModelName() const {
    return m_selectedOpenCodeMemoModelID;
}

bool AppModel::shouldShowMemoHarnessInstallGuide() const {
    return false;
}

RuntimeReadinessItem AppModel::selectedMemoHarnessReadinessItem() const {
    return m_selectedMemoHarness == MemoHarness::codex ? m_runtimeReadiness.codex
                                                       : m_runtimeReadiness.openCode;
}

void AppModel::refreshCodexModelCatalogIfNeeded() {}

void AppModel::refreshCodexModelCatalog() {}

void AppModel::refreshOpenCodeModelCatalogIfNeeded() {}

void AppModel::refreshOpenCodeModelCatalog() {}

void AppModel::performRuntimeReadinessAction(RuntimeReadinessAction) {}

void AppModel::installCodexCLI() {}

void AppModel::installOpenCodeCLI() {}

void AppModel::installMemoHarness(MemoHarness) {}

void AppModel::confirmCodexInstall() {}

void AppModel::confirmOpenCodeInstall() {}

void AppModel::processSelectedSession() {}

void AppModel::retryCodexMemo() {}

void AppModel::setCurrentTranscript(const TranscriptDocument& transcript, const Uuid& sessionId) {
    if (m_selectedSessionID == sessionId) {
        setCurrentTranscript(std::optional<TranscriptDocument>{transcript});
    } else {
        refreshSelectedSidecars();
    }
}

void AppModel::runMemoTail(const RecordingSession&, const TranscriptDocument&, MemoHarness,
                           BusyFinish finish) {
    finish(std::nullopt);
}

} // namespace vz
