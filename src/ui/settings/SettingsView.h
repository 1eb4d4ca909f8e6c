#pragma once

#include "app/model/CodexInstallState.h"
#include "core/records/MemoHarness.h"
#include "core/records/SourceMode.h"
#include "core/text/AppLanguage.h"
#include "platform/desktop/LoginItem.h"
#include "ui/setup/MemoHarnessInstallStatusCard.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QSettings;
class QVBoxLayout;

namespace vz {

class AppHarnesses;
class AppLibrary;
class AppReadiness;
class HarnessCatalog;
class AutoUpdateManager;
class DockIconPolicy;
class GlassButton;
class KeyboardShortcutHost;
class RuntimeReadinessRow;
class SettingsCaptureModeRow;
class SettingsCaptureSection;
class SettingsInputSection;
class SettingsMenuField;
class SettingsScrollTopFadeMask;
class SettingsSection;
class SettingsToggleRow;
class SpringValue;
class Spinner;
class ThemedLabel;
class ThemedScrollArea;

// The Settings window's content: one scrolling column of sections (input, capture, memo,
// permissions, storage, startup, taskbar, software update, and the readiness list that
// Ctrl+Alt+R shows). Each time the window is shown it reads the login item's real state and
// loads the selected harness's model list when it has none. Main thread only.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kHideDockIconKey = "VuzadAdoze.hideDockIcon";
    static constexpr const char* kStartAtLoginKey = "VuzadAdoze.startAtLogin";
    static constexpr int kFadeHeight = 12;

    // What the window reads and acts on: the memo harnesses, the readiness of capture and tools,
    // the library (for its folder), the settings file its own choices live in, the language, and
    // where a failure is reported.
    struct Sources {
        AppHarnesses& harnesses;
        AppReadiness& readiness;
        AppLibrary& library;
        QSettings& settings;
        AppLanguage language;
        std::function<void(const QString&)> showBanner;
    };

    SettingsView(Sources sources, AutoUpdateManager& autoUpdateManager, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The taskbar switch acts through the shell's policy; without one (or where it cannot hide
    // anything) the switch is disabled with the reason.
    void setDockIconPolicy(DockIconPolicy* policy);

    // The stored choices.
    bool hideDockIcon() const;
    bool startAtLogin() const;
    const LoginItem& loginItem() const { return m_loginItem; }

    // Sets the login switch (and its stored value) from the login item's real state; registers
    // and unregisters nothing.
    void synchronizeStartAtLoginFromSystem();
    // Registers or unregisters the login item; on failure the switch returns to the real state
    // and the error goes to the banner.
    void applyStartAtLoginPreference(bool shouldStart);
    void toggleRuntimeReadiness();
    // The taskbar switch again: whether hiding can work changes with the desktop's tray.
    void updateTaskbar();
    bool showsRuntimeReadiness() const { return m_showsRuntimeReadiness; }

    // Texts and rules of the memo section.
    QString selectedCodexModelName() const;
    QString codexModelStatusText() const;
    QString openCodeModelStatusText() const;
    bool shouldShowSelectedHarnessInstallCard() const;
    QString selectedHarnessInstallDetail() const;
    QString selectedHarnessInstallButtonTitle() const;
    bool selectedHarnessIsInstalling() const;
    bool selectedHarnessInstallStateKeepsVisible() const;

    QString installedAppVersionText() const;
    static QString installedAppVersionText(const std::optional<std::string>& version, AppLanguage language);
    static QString softwareUpdateTitle(AppLanguage language);
    static QString runtimeReadinessTitle(AppLanguage language);
    static QString memoHarnessLabel(AppLanguage language);
    static QString memoModelTitle(AppLanguage language);
    static QString loadingModelsText(AppLanguage language);

    // The parts, for the window's tests and pictures.
    std::vector<SettingsSection*> sections() const;
    SettingsMenuField* inputField() const;
    ThemedLabel* inputCaption() const;
    const std::array<SettingsCaptureModeRow*, kAllSourceModes.size()>& captureRows() const;
    const std::array<SettingsCaptureModeRow*, 2>& harnessRows() const { return m_harnessRows; }
    SettingsMenuField* codexModelField() const { return m_codexField; }
    SettingsMenuField* openCodeModelField() const { return m_openCodeField; }
    ThemedLabel* codexModelCaption() const { return m_codexCaption; }
    ThemedLabel* openCodeModelCaption() const { return m_openCodeCaption; }
    QWidget* installCardHost() const { return m_installCardHost; }
    MemoHarnessInstallStatusCard* installCard() const { return m_installCard; }
    SettingsToggleRow* startAtLoginRow() const { return m_startAtLoginRow; }
    SettingsToggleRow* taskbarRow() const { return m_taskbarRow; }
    ThemedLabel* versionLabel() const { return m_versionLabel; }
    GlassButton* updateButton() const { return m_updateButton; }
    SettingsSection* runtimeReadinessSection() const { return m_readinessSection; }
    std::vector<RuntimeReadinessRow*> runtimeReadinessRows() const;
    ThemedScrollArea* scrollArea() const { return m_scrollArea; }

protected:
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    SettingsSection* buildMemoSection();
    SettingsSection* buildPermissionsSection();
    SettingsSection* buildStorageSection();
    SettingsSection* buildStartupSection();
    SettingsSection* buildTaskbarSection();
    SettingsSection* buildSoftwareUpdateSection();
    SettingsSection* buildRuntimeReadinessSection();

    void updateMemo();
    void updateInstallCard();
    void updateCodexPicker();
    void updateOpenCodePicker();
    void populateCodexMenu();
    void populateOpenCodeMenu();
    void updatePermissions();
    void updateSoftwareUpdate();
    void updateRuntimeReadiness();
    void refreshSelectedCatalogIfNeeded(MemoHarness harness);
    void storeStartAtLogin(bool value);
    void startAtLoginClicked(bool wish);
    void hideDockIconClicked(bool hide);
    const CodexInstallState& selectedHarnessInstallState() const;
    HarnessCatalog& codex() const;
    HarnessCatalog& openCode() const;

    AppHarnesses& m_harnesses;
    AppReadiness& m_readiness;
    AppLibrary& m_library;
    QSettings& m_settings;
    std::function<void(const QString&)> m_showBanner;
    AutoUpdateManager& m_autoUpdateManager;
    AppLanguage m_language;
    LoginItem m_loginItem;
    DockIconPolicy* m_dockIconPolicy = nullptr;
    bool m_showsRuntimeReadiness = false;

    ThemedScrollArea* m_scrollArea = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    SettingsScrollTopFadeMask* m_fadeMask = nullptr;
    KeyboardShortcutHost* m_shortcutHost = nullptr;
    std::vector<SettingsSection*> m_sections;

    SettingsInputSection* m_inputSection = nullptr;
    SettingsCaptureSection* m_captureSection = nullptr;
    std::array<SettingsCaptureModeRow*, 2> m_harnessRows{};
    ThemedLabel* m_harnessDescription = nullptr;
    QWidget* m_installCardHost = nullptr;
    QPointer<MemoHarnessInstallStatusCard> m_installCard;
    QWidget* m_codexPicker = nullptr;
    QWidget* m_openCodePicker = nullptr;
    SettingsMenuField* m_codexField = nullptr;
    SettingsMenuField* m_openCodeField = nullptr;
    ThemedLabel* m_codexCaption = nullptr;
    ThemedLabel* m_openCodeCaption = nullptr;
    QWidget* m_permissionRowsHost = nullptr;
    SettingsToggleRow* m_startAtLoginRow = nullptr;
    SettingsToggleRow* m_taskbarRow = nullptr;
    ThemedLabel* m_versionLabel = nullptr;
    GlassButton* m_updateButton = nullptr;
    SettingsSection* m_readinessSection = nullptr;
    Spinner* m_readinessSpinner = nullptr;
    QWidget* m_readinessRowsHost = nullptr;
    SpringValue* m_readinessPresence = nullptr;
};

} // namespace vz
