/*
 * Checks the settings view and its window on a live Qt application, driving them through clicks,
 * key presses and setters on the areas, then reading widgets, stored settings, autostart files and
 * banners. SettingsAreas builds only the areas the view reads, with counted catalog providers, a
 * private settings file and a temporary configuration folder. SettingsModel builds a full AppModel
 * for the tests that need SettingsWindow. In both fixtures the configuration folder and
 * XDG_CONFIG_HOME come first, and asynchronous loads or checks are awaited with test::waitUntil
 * before anything is asserted. The remaining tests call static helpers of the rows, the provider
 * sections and the fade mask directly, with no view.
 */
#include "ui/settings/SettingsView.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppModel.h"
#include "app/model/AppModelFixture.h"
#include "app/model/AssembledAreas.h"
#include "app/model/FakeSoundServerMonitor.h"
#include "app/shell/DockIconPolicy.h"
#include "app/updater/AutoUpdateManager.h"
#include "core/theme/AppTheme.h"
#include "support/GuiApp.h"
#include "support/PickerKeys.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/Switch.h"
#include "ui/controls/ThemedLabel.h"
#include "ui/settings/OpenCodeModelProviderSection.h"
#include "ui/settings/RuntimeReadinessRow.h"
#include "ui/settings/SettingsCaptureModeRow.h"
#include "ui/settings/SettingsMenuField.h"
#include "ui/settings/SettingsScrollTopFadeMask.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsToggleRow.h"
#include "ui/setup/MemoHarnessInstallConfirmationPresenter.h"
#include "ui/setup/MemoHarnessInstallGuideView.h"
#include "ui/setup/MemoHarnessInstallStatusCard.h"
#include "ui/shell/SettingsWindow.h"
#include "ui/window/ThemedScrollArea.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

using test::AppModelFixture;
using test::ScopedEnvironmentVariable;
using test::TempDir;

// The areas the view reads, each built alone, wired as the model wires them: the harnesses see
// the readiness area's list each time it changes, and the readiness list starts as the model's
// does (the first snapshot, then one check, which finds neither tool). Both inputs are granted and
// one microphone is listed besides System Default; the model lists come from `codex` and
// `openCode`, each load counted. The view's own choices live in a settings file of their own and
// its failures are kept in `banners`; the login item lives in a temporary configuration folder,
// and the update manager has no configuration.
struct SettingsAreas {
    // First: the areas are made once the application exists.
    QApplication& app = test::guiApp();
    // Declared before xdgConfig and viewSettings because members are built in declaration order,
    // and both of those read this folder's path.
    TempDir configHome{"vz-settings-config"};
    // Points the desktop configuration lookup at the temporary folder for this fixture's life, so
    // the login item's autostart entry lands under entryPath() and not in the user's real folder.
    ScopedEnvironmentVariable xdgConfig{"XDG_CONFIG_HOME", configHome.path().string()};
    // Each counter is shared by this fixture and a copy held in a provider lambda. The tests read
    // it after waitUntil to learn how many catalog loads ran.
    std::shared_ptr<std::atomic<int>> codexCatalogLoads = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> openCodeCatalogLoads = std::make_shared<std::atomic<int>>(0);
    // Set in the constructor's initializer list from the languages passed in, so the view and the
    // areas use the same language.
    AppLanguage language;
    test::AssembledAreas areas;
    // The view's own choices, such as the start-at-login flag, go to this ini file. The readiness
    // area keeps its choices in areas.settings, and the capture test checks that one.
    std::shared_ptr<QSettings> viewSettings = std::make_shared<QSettings>(
        QString::fromStdString((configHome / "settings.ini").string()), QSettings::IniFormat);
    // Filled by the showBanner callback in sources(). Tests expect it empty after any operation
    // that succeeds.
    std::vector<QString> banners;
    // No configuration and a factory that returns nullptr. The update test expects the button
    // disabled at reduced opacity in this state.
    std::unique_ptr<AutoUpdateManager> updates =
        std::make_unique<AutoUpdateManager>(std::nullopt, [] { return nullptr; });

    // With `monitor`, the inputs and permissions are the sound server's as that monitor says.
    explicit SettingsAreas(const std::vector<std::string>& languages = {"en-US"},
                           std::vector<CodexModelOption> codex = {},
                           std::vector<CodexModelOption> openCode = {},
                           std::shared_ptr<SoundServerMonitoring> monitor = nullptr)
        : language(preferredAppLanguage(languages)) {
        // One extra input with the id "mic-1". Tests pick it by that id and expect "Desk mic" as
        // its label.
        areas.microphones = {{"mic-1", "Desk mic", false}};
        // Hook that areas.create calls to tailor the dependencies before the areas are built. It
        // captures the constructor's arguments by reference and runs inside this constructor,
        // through the create call below.
        areas.adjust = [&](ReadinessDependencies& readiness, HarnessDependencies& dependencies) {
            // Without a monitor the readiness dependencies keep their default sound server
            // monitor.
            if (monitor) {
                readiness.soundServerMonitor = monitor;
            }
            // Each call returns the list given to the constructor and counts one load; the service
            // and stop token are ignored. With two Codex options, every load returns both and adds
            // one to codexCatalogLoads.
            dependencies.codexModelCatalogProvider =
                [options = std::move(codex), loads = codexCatalogLoads](
                    CodexMemoService&,
                    std::stop_token) -> std::expected<std::vector<CodexModelOption>, MemoGenerationError> {
                // Counted before returning, so a load that yields an empty list still counts.
                ++*loads;
                return options;
            };
            // Same shape as the Codex provider, counting into openCodeCatalogLoads.
            dependencies.openCodeModelCatalogProvider =
                [options = std::move(openCode), loads = openCodeCatalogLoads](
                    OpenCodeMemoService&,
                    std::stop_token) -> std::expected<std::vector<CodexModelOption>, MemoGenerationError> {
                ++*loads;
                return options;
            };
        };
        // Whatever the start asked for is over before a test looks.
        EXPECT_TRUE(areas.create(languages));
    }

    // Dereferences what create built; only valid once the create call in the constructor has
    // succeeded.
    AppReadiness& readiness() { return *areas.readiness; }
    AppHarnesses& harnesses() { return *areas.harnesses; }

    // The autostart entry the login switch writes and removes; tests check only whether it exists
    // and what it holds.
    std::filesystem::path entryPath() const { return configHome.path() / "autostart" / "vuzadadoze.desktop"; }

    // Bundles the areas, the view's settings file, the language and a banner sink for
    // SettingsView's constructor.
    SettingsView::Sources sources() {
        return SettingsView::Sources{
            .harnesses = harnesses(),
            .readiness = readiness(),
            .library = *areas.library,
            .settings = *viewSettings,
            .language = language,
            .showBanner = [this](const QString& message) { banners.push_back(message); },
        };
    }

    // Copying is disabled because showBanner captures this and the provider lambdas share this
    // fixture's counters.
    SettingsAreas(const SettingsAreas&) = delete;
    SettingsAreas& operator=(const SettingsAreas&) = delete;
};

// For the window, which takes the whole model: a real model on temporary folders and fakes, a
// temporary configuration folder for the login item, and an update manager without
// configuration. The model lists are empty and npm's global folder counts as writable; no tool
// is run. The readiness checks are counted.
struct SettingsModel {
    // As in SettingsAreas, the folder and the environment variable come before the model, so the
    // login item resolves under the temporary folder.
    TempDir configHome{"vz-settings-config"};
    ScopedEnvironmentVariable xdgConfig{"XDG_CONFIG_HOME", configHome.path().string()};
    // Supplies the model's dependencies on temporary folders and fakes; its fields are adjusted
    // before dependencies() is called.
    AppModelFixture fixture;
    // Counted by the Codex readiness provider below, so a test can see exactly how many checks a
    // shortcut started.
    std::shared_ptr<std::atomic<int>> readinessChecks = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AutoUpdateManager> updates;

    // guiApp runs first so the QApplication exists before any model or widget.
    SettingsModel() {
        test::guiApp();
        // Both capture permissions granted, so permission rows start without a Grant prompt.
        fixture.permissions = {CapturePermissionValue::authorized, CapturePermissionValue::authorized};
        AppModelDependencies dependencies = fixture.dependencies();
        // System Default, named in the requested language, plus the same "Desk mic" input that
        // SettingsAreas lists.
        dependencies.readiness.audioInputProvider = [](AppLanguage language) {
            return std::vector<AudioInputDevice>{
                {AudioInputDevice::kSystemDefaultID,
                 AppLocalization::value(AppText::systemDefault, language).toStdString(), true},
                {"mic-1", "Desk mic", false}};
        };
        // A default-constructed std::expected holds an empty vector, so each load succeeds with no
        // models.
        dependencies.harnesses.codexModelCatalogProvider = [](CodexMemoService&, std::stop_token) {
            return std::expected<std::vector<CodexModelOption>, MemoGenerationError>{};
        };
        dependencies.harnesses.openCodeModelCatalogProvider = [](OpenCodeMemoService&, std::stop_token) {
            return std::expected<std::vector<CodexModelOption>, MemoGenerationError>{};
        };
        // An empty install plan, so nothing is run when an install is planned.
        dependencies.harnesses.npmInstallPlanProvider = [](MemoHarness, std::stop_token) {
            return NpmInstallPlan{};
        };
        // Every check reports the CLI as missing and bumps readinessChecks.
        dependencies.readiness.codexReadinessProvider =
            [checks = readinessChecks](CodexMemoService&, AppLanguage, std::stop_token) {
                ++*checks;
                return CodexReadiness{.status = CodexReadiness::Status::cliMissing};
            };
        // On failure the error is reported through ADD_FAILURE and model stays null.
        auto created = AppModel::create(std::move(dependencies));
        if (!created) {
            ADD_FAILURE() << created.error().toStdString();
            return;
        }
        model = std::move(*created);
        // Reads inputs and permissions now, so the window opens with the fake lists.
        model->readiness().refreshAudioInputs();
        model->readiness().refreshPermissions();
        // Created after the model; SettingsWindow takes both.
        updates = std::make_unique<AutoUpdateManager>(std::nullopt, [] { return nullptr; });
        // Whatever the start-up asked for is over before a test looks.
        test::waitUntil([this] { return !model->readiness().runtimeReadiness().isRefreshing; });
    }
};

// Leaves out separators, so indexes count only real entries: the input menu gives System Default,
// Desk mic, then the refresh entry at index 2.
std::vector<QAction*> menuItems(const QMenu& menu) {
    std::vector<QAction*> items;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator()) {
            items.push_back(action);
        }
    }
    return items;
}

// Each language builds its own fixture, so the view is created in that language. The nine section
// titles must come in a fixed order: the first seven come from AppLocalization, "Memo" is a
// literal, and the last two are compared against the literals in the table.
TEST(SettingsViewTest, SectionsComeInOrderWithTheirTitlesInEachLanguage) {
    const struct {
        const char* language;
        AppLanguage appLanguage;
        const char* softwareUpdate;
        const char* readiness;
    } cases[] = {
        {"en-US", AppLanguage::english, "Software update", "Runtime readiness"},
        {"pt-BR", AppLanguage::portugueseBrazil, "Atualização do app", "Prontidão em tempo de execução"},
        {"es-ES", AppLanguage::spanish, "Actualización del app", "Preparación en tiempo de ejecución"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.language);
        SettingsAreas settings({item.language});
        SettingsView view(settings.sources(), *settings.updates);
        // Looks up a localized text in the case's language, so the expected titles follow the
        // localization table.
        const auto value = [&](AppText key) { return AppLocalization::value(key, item.appLanguage); };
        const QStringList expected{value(AppText::input),
                                   value(AppText::capture),
                                   QStringLiteral("Memo"),
                                   value(AppText::permissions),
                                   value(AppText::storage),
                                   value(AppText::startup),
                                   value(AppText::hideDockIcon),
                                   QString::fromUtf8(item.softwareUpdate),
                                   QString::fromUtf8(item.readiness)};
        QStringList titles;
        for (const SettingsSection* section : view.sections()) {
            titles << section->title();
        }
        // The titles are taken from view.sections(), so the order of that list is what is checked.
        EXPECT_EQ(titles, expected);
        // The readiness list waits for its shortcut.
        EXPECT_TRUE(view.runtimeReadinessSection()->isHidden());
    }
}

// The window must open at 460×680 and stay between 420×560 and 560×760.
TEST(SettingsViewTest, WindowKeepsToItsSizeLimits) {
    SettingsModel settings;
    SettingsWindow window(*settings.model, *settings.updates);
    EXPECT_EQ(window.size(), QSize(460, 680));
    EXPECT_EQ(window.minimumSize(), QSize(420, 560));
    EXPECT_EQ(window.maximumSize(), QSize(560, 760));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Parlo Radoz Settings"));
}

// Each capture row reports its selection to accessibility: Value says "Selected" or "Not selected"
// in the row's language, Name is the row title, and the selected state flag matches.
TEST(SettingsViewTest, CaptureRowsSayWhetherTheyAreSelectedInEachLanguage) {
    const struct {
        AppLanguage language;
        const char* selected;
        const char* notSelected;
    } cases[] = {
        {AppLanguage::english, "Selected", "Not selected"},
        {AppLanguage::portugueseBrazil, "Selecionado", "Não selecionado"},
        {AppLanguage::spanish, "Seleccionado", "No seleccionado"},
    };
    // Widgets need the application to exist before the rows are built.
    test::guiApp();
    for (const auto& item : cases) {
        SettingsCaptureModeRow selected(QStringLiteral("Mic"), QStringLiteral("mic"), true, item.language);
        SettingsCaptureModeRow other(QStringLiteral("Mic"), QStringLiteral("mic"), false, item.language);
        // A null interface would mean the row exposes nothing to accessibility, so the asserts
        // below stop the loop there.
        QAccessibleInterface* selectedInterface = QAccessible::queryAccessibleInterface(&selected);
        QAccessibleInterface* otherInterface = QAccessible::queryAccessibleInterface(&other);
        ASSERT_NE(selectedInterface, nullptr);
        ASSERT_NE(otherInterface, nullptr);
        EXPECT_EQ(selectedInterface->text(QAccessible::Value), QString::fromUtf8(item.selected));
        EXPECT_EQ(otherInterface->text(QAccessible::Value), QString::fromUtf8(item.notSelected));
        EXPECT_EQ(selectedInterface->text(QAccessible::Name), QStringLiteral("Mic"));
        EXPECT_TRUE(selectedInterface->state().selected);
        EXPECT_FALSE(otherInterface->state().selected);
    }
}

// lookFor is a pure function of three flags. Selected rows use fill 0.14, or 0.18 when hovered,
// with outline 0.42 either way. Unselected rows use fill 1.0, or 1.18 when hovered, with the
// outline at 0 or 1. Hover scales to 1.003 unless reduceMotion is set, which keeps 1.0.
TEST(SettingsViewTest, CaptureRowsLookFollowsSelectionHoverAndMotion) {
    const struct {
        bool selected;
        bool hovered;
        bool reduceMotion;
        double fill;
        double outline;
        double scale;
    } cases[] = {
        {true, false, false, 0.14, 0.42, 1.0}, {true, true, false, 0.18, 0.42, 1.003},
        {false, false, false, 1.0, 0.0, 1.0},  {false, true, false, 1.18, 1.0, 1.003},
        {false, true, true, 1.18, 1.0, 1.0},
    };
    for (const auto& item : cases) {
        // Streams the three bools as digits, so a failure reads like "110" for selected, hovered,
        // no reduced motion.
        SCOPED_TRACE(testing::Message() << item.selected << item.hovered << item.reduceMotion);
        const auto look = SettingsCaptureModeRow::lookFor(item.selected, item.hovered, item.reduceMotion);
        EXPECT_DOUBLE_EQ(look.fillOpacity, item.fill);
        EXPECT_DOUBLE_EQ(look.outlineOpacity, item.outline);
        EXPECT_DOUBLE_EQ(look.scale, item.scale);
    }
}

// Microphone mode selects row 1; row 2 is system audio; pressing row 0 re-enables the input field.
TEST(SettingsViewTest, CaptureModesSelectStoreAgainAndGreyTheInputWithoutMicrophone) {
    SettingsAreas settings;
    settings.readiness().setSelectedSourceMode(SourceMode::microphone);
    SettingsView view(settings.sources(), *settings.updates);
    const auto& rows = view.captureRows();
    EXPECT_TRUE(rows[1]->isSelected());
    EXPECT_FALSE(rows[0]->isSelected());

    // The chosen mode pressed again is stored again, in the readiness area's settings file.
    const QString key = QString::fromLatin1(AppReadiness::kSelectedSourceModeKey);
    // Removes the stored mode first, so the key reappearing proves that pressing the already
    // selected row writes the choice again and does not skip an unchanged value.
    settings.areas.settings->remove(key);
    rows[1]->click();
    EXPECT_TRUE(settings.areas.settings->contains(key));
    EXPECT_TRUE(rows[1]->isSelected());

    // Switching to system audio leaves the microphone out, so the input field turns muted and
    // disabled with these opacities and its caption turns to the muted colour.
    rows[2]->click();
    EXPECT_EQ(settings.readiness().selectedSourceMode(), SourceMode::systemAudio);
    EXPECT_TRUE(rows[2]->isSelected());
    EXPECT_FALSE(rows[1]->isSelected());
    const SettingsMenuField::Look muted = view.inputField()->look();
    EXPECT_DOUBLE_EQ(muted.opacity, 0.68);
    EXPECT_DOUBLE_EQ(muted.fillOpacity, 0.52);
    EXPECT_DOUBLE_EQ(muted.strokeOpacity, 0.58);
    EXPECT_DOUBLE_EQ(muted.chevronOpacity, 0.62);
    EXPECT_TRUE(muted.mutedText);
    EXPECT_FALSE(view.inputField()->isEnabled());
    EXPECT_EQ(view.inputCaption()->colour(), AppTheme::textMuted);

    // Back on a mode with the microphone, every opacity returns to 1, the field is enabled again
    // and the caption uses the secondary colour.
    rows[0]->click();
    const SettingsMenuField::Look restored = view.inputField()->look();
    EXPECT_DOUBLE_EQ(restored.opacity, 1);
    EXPECT_DOUBLE_EQ(restored.fillOpacity, 1);
    EXPECT_DOUBLE_EQ(restored.strokeOpacity, 1);
    EXPECT_DOUBLE_EQ(restored.chevronOpacity, 1);
    EXPECT_TRUE(view.inputField()->isEnabled());
    EXPECT_EQ(view.inputCaption()->colour(), AppTheme::textSecondary);
}

// The input menu lists System Default, the fake "Desk mic" and a refresh entry, and choosing an
// item updates both the readiness area and the field's label.
TEST(SettingsViewTest, InputMenuListsTheInputsAndStaysUsableWhileRecording) {
    SettingsAreas settings;
    settings.readiness().setSelectedSourceMode(SourceMode::microphone);
    // Choosing System Default by its constant id makes the field's label read "System Default".
    settings.readiness().setSelectedMicrophoneID(QString::fromLatin1(AudioInputDevice::kSystemDefaultID));
    SettingsView view(settings.sources(), *settings.updates);
    EXPECT_EQ(view.inputField()->label(), QStringLiteral("System Default"));
    QStringList texts;
    for (QAction* action : menuItems(*view.inputField()->itemMenu())) {
        texts << action->text();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("System Default"), QStringLiteral("Desk mic"),
                                  AppLocalization::value(AppText::refreshInputs, AppLanguage::english)}));
    // Index 1 is "Desk mic" because menuItems leaves out separators.
    menuItems(*view.inputField()->itemMenu())[1]->trigger();
    EXPECT_EQ(settings.readiness().selectedMicrophoneID(), QStringLiteral("mic-1"));
    EXPECT_EQ(view.inputField()->label(), QStringLiteral("Desk mic"));

    // A recording runs: the inputs are looked at again, as the view does each time it is shown,
    // and the field keeps its input and stays usable.
    settings.areas.recording->setRecordingSessionID(Uuid::generate());
    // A session id marks a recording as running. After the inputs are read again, the field must
    // keep "Desk mic" and stay enabled.
    settings.readiness().refreshAudioInputs();
    EXPECT_TRUE(view.inputField()->isEnabled());
    EXPECT_EQ(view.inputField()->label(), QStringLiteral("Desk mic"));
}

// From the keyboard each picker of Settings opens as a desktop's combo box does: on its choice, or on
// its first item when nothing listed is chosen, inside its provider's group for an OpenCode model,
// with the keyboard in the list; Escape closes the whole list and gives the keyboard back to the
// picker. The input picker, muted while the mode leaves the microphone out, opens nothing.
TEST(SettingsViewTest, ThePickersOpenFromTheKeyboardOnTheirChoice) {
    // Two Codex models and three OpenCode models: two share the openai provider and one has no
    // slash. This gives the grouped case and the fallback-to-first cases something to land on.
    SettingsAreas settings({"en-US"}, {{"gpt-a", "GPT A", std::nullopt}, {"gpt-b", "GPT B", std::nullopt}},
                           {{"openai/gpt-5.2", "OpenAI / GPT 5.2", std::nullopt},
                            {"openai/gpt-5.2-mini", "OpenAI / GPT 5.2 mini", std::nullopt},
                            {"local", "local", std::nullopt}});
    // Microphone mode keeps the input picker enabled for the first two cases.
    settings.readiness().setSelectedSourceMode(SourceMode::microphone);
    SettingsView view(settings.sources(), *settings.updates);
    // Sized like the window so the pickers lay out and can open their lists.
    view.resize(460, 680);
    view.show();
    HarnessCatalog& codex = settings.harnesses().catalog(MemoHarness::codex);
    HarnessCatalog& openCode = settings.harnesses().catalog(MemoHarness::opencode);
    // The Codex list loads once the view is shown; the Codex cases need it filled.
    ASSERT_TRUE(test::waitUntil([&] { return !codex.options().empty(); }));

    // startsOn is the path of the item that must be active when the list opens: one entry for a
    // flat menu, or the provider group then the item for OpenCode.
    const struct {
        const char* name;
        const char* picker;
        std::function<void()> choose;
        QStringList startsOn;
        bool checked;
    } cases[] = {
        {"the input, on the chosen one",
         "settingsMicrophoneMenu",
         [&] { settings.readiness().setSelectedMicrophoneID(QStringLiteral("mic-1")); },
         {QStringLiteral("Desk mic")},
         true},
        {"the input, on the first when the chosen one is gone",
         "settingsMicrophoneMenu",
         [&] { settings.readiness().setSelectedMicrophoneID(QStringLiteral("unplugged")); },
         {QStringLiteral("System Default")},
         false},
        {"a Codex model",
         "codexModelMenu",
         [&] { codex.setSelectedModelID(QStringLiteral("gpt-b")); },
         {QStringLiteral("GPT B")},
         true},
        {"an OpenCode model, in its provider's group",
         "openCodeModelMenu",
         [&] {
             // Row 1 selects the OpenCode harness, which starts its own list load; the wait makes
             // sure the slug chosen next exists in the list.
             view.harnessRows()[1]->click();
             // A failing ASSERT inside the lambda only returns from the lambda;
             // ASSERT_NO_FATAL_FAILURE in the loop turns that into the end of the test.
             ASSERT_TRUE(test::waitUntil([&] { return !openCode.options().empty(); }));
             openCode.setSelectedModelID(QStringLiteral("openai/gpt-5.2-mini"));
         },
         {QStringLiteral("OpenAI"), QStringLiteral("GPT 5.2 mini")},
         true},
        {"an OpenCode model no longer listed, on the first group's first",
         "openCodeModelMenu",
         [&] { openCode.setSelectedModelID(QStringLiteral("gone/model")); },
         {QStringLiteral("OpenAI"), QStringLiteral("GPT 5.2")},
         false},
    };
    // The cases run in order and share one view, so the OpenCode selection from the fourth case is
    // still in force in the fifth.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.choose());
        // Pickers are found by object name, so a renamed picker fails here, not inside
        // openWithKey.
        auto* picker = view.findChild<QToolButton*>(QString::fromLatin1(c.picker));
        ASSERT_TRUE(picker);
        // Every opening key from pickerKeys must open the list on the expected item, give that
        // item the keyboard and its focused state, and give the keyboard back to the picker after
        // Escape.
        for (const test::PickerKey& key : test::pickerKeys()) {
            SCOPED_TRACE(key.name);
            const test::OpenedList list = test::openWithKey(*picker, key);
            ASSERT_TRUE(list.opened);
            EXPECT_EQ(list.activePath, c.startsOn);
            EXPECT_EQ(list.activeChecked, c.checked);
            EXPECT_TRUE(list.itemHadKeyboard);
            EXPECT_TRUE(list.itemSaidFocused);
            EXPECT_FALSE(list.pickerSaidFocused);
            EXPECT_TRUE(list.keyboardBack);
        }
    }

    // System audio disables the input picker; then no opening key may open its list.
    settings.readiness().setSelectedSourceMode(SourceMode::systemAudio);
    ASSERT_FALSE(view.inputField()->isEnabled());
    for (const test::PickerKey& key : test::pickerKeys()) {
        SCOPED_TRACE(key.name);
        EXPECT_FALSE(test::openWithKey(*view.inputField(), key).opened);
    }
}

// MARK: - Login item

struct FileStamp {
    // Content plus modification time; the defaulted == compares both, so a rewrite with the same
    // bytes still counts as a change.
    std::string bytes;
    std::filesystem::file_time_type modified;
    bool operator==(const FileStamp&) const = default;
};

// Reads the file's bytes and its last write time together.
FileStamp stamp(const std::filesystem::path& path) {
    return {test::readFile(path), std::filesystem::last_write_time(path)};
}

// A fresh configuration has no entry, so the switch starts off. Turning it on writes the entry and
// turning it off deletes it, with no banner either way.
TEST(SettingsViewTest, LoginSwitchWritesAndRemovesTheAutostartEntry) {
    SettingsAreas settings;
    SettingsView view(settings.sources(), *settings.updates);
    view.show();
    Switch* toggle = view.startAtLoginRow()->toggle();
    EXPECT_FALSE(toggle->isChecked());

    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(std::filesystem::exists(settings.entryPath()));
    // loginItem reporting enabled right after the write shows that the view and the file agree.
    EXPECT_TRUE(view.loginItem().isEnabled());
    EXPECT_TRUE(view.startAtLogin());

    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(std::filesystem::exists(settings.entryPath()));
    EXPECT_FALSE(view.startAtLogin());
    EXPECT_EQ(settings.banners, std::vector<QString>{});
}

// The switch shows what the autostart file says, not the stored flag. Our own entry shows on
// although the stored flag says off; an entry that is hidden or switched off by the desktop shows
// off although the stored flag says on; a stored on without a file also shows off.
TEST(SettingsViewTest, OpeningReadsTheRealLoginStateAndNeverWritesIt) {
    const struct {
        const char* name;
        std::optional<std::string> entry;
        bool stored;
        bool shown;
    } cases[] = {
        {"ours", LoginItem::entryContents("/usr/bin/vuzadadoze"), false, true},
        {"hidden", "[Desktop Entry]\nType=Application\nExec=vz\nHidden=true\n", true, false},
        {"switched off by the desktop",
         "[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled=false\n", true, false},
        {"stored on without a file", std::nullopt, true, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        SettingsAreas settings;
        // The stored flag is written before the view opens, so each case pits it against the file.
        settings.viewSettings->setValue(QString::fromLatin1(SettingsView::kStartAtLoginKey), item.stored);
        std::optional<FileStamp> before;
        if (item.entry) {
            test::writeFile(settings.entryPath(), *item.entry);
            // Backdating the file by an hour makes any rewrite visible through the time in
            // FileStamp, even if the bytes come out the same.
            std::filesystem::last_write_time(
                settings.entryPath(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
            before = stamp(settings.entryPath());
        }
        SettingsView view(settings.sources(), *settings.updates);
        view.show();
        EXPECT_EQ(view.startAtLoginRow()->toggle()->isChecked(), item.shown);
        EXPECT_EQ(view.startAtLogin(), item.shown);
        // With a file, it must match its stamp from before the view opened; without one, nothing
        // may be created.
        if (before) {
            EXPECT_EQ(stamp(settings.entryPath()), *before);
        } else {
            // The sync registers nothing.
            EXPECT_FALSE(std::filesystem::exists(settings.entryPath()));
        }
        EXPECT_EQ(settings.banners, std::vector<QString>{});
    }
}

// A plain file where the autostart folder belongs makes registration fail. The switch must fall
// back to off, exactly one non-empty banner must appear, and the file must be left as it was.
TEST(SettingsViewTest, AFailedRegistrationShowsOffAndTheReasonAsBanner) {
    SettingsAreas settings;
    test::writeFile(settings.configHome.path() / "autostart", "a file where the folder belongs");
    SettingsView view(settings.sources(), *settings.updates);
    view.show();
    view.startAtLoginRow()->toggle()->click();
    EXPECT_FALSE(view.startAtLoginRow()->toggle()->isChecked());
    EXPECT_FALSE(view.startAtLogin());
    ASSERT_EQ(settings.banners.size(), 1u);
    EXPECT_FALSE(settings.banners.front().isEmpty());
    EXPECT_EQ(test::readFile(settings.configHome.path() / "autostart"), "a file where the folder belongs");
}

// The window hands the view's failures to the model's banner, which the main window shows.
TEST(SettingsViewTest, TheWindowShowsAViewFailureAsTheModelsBanner) {
    // Same failure set-up as above, but through SettingsWindow, where the banner must reach the
    // model's bannerMessage; none may be there before the click.
    SettingsModel settings;
    test::writeFile(settings.configHome.path() / "autostart", "a file where the folder belongs");
    SettingsWindow window(*settings.model, *settings.updates);
    window.show();
    ASSERT_EQ(settings.model->bannerMessage(), std::nullopt);
    window.content().startAtLoginRow()->toggle()->click();
    EXPECT_FALSE(window.content().startAtLogin());
    ASSERT_TRUE(settings.model->bannerMessage().has_value());
    EXPECT_FALSE(settings.model->bannerMessage()->isEmpty());
}

// MARK: - Taskbar and software update

// Records what the taskbar policy asks of the windows; every window counts as shown.
class RecordingWindowSystem final : public WindowSystem {
public:
    // Lists no windows, so only the calls below tell what the taskbar policy did.
    std::vector<Window> windows() const override { return {}; }
    std::vector<Window> orderedWindows() const override { return {}; }
    QString title(Window) const override { return {}; }
    bool isVisible(Window) const override { return true; }
    bool isMinimized(Window) const override { return false; }
    bool canBecomeKey(Window) const override { return true; }
    Window keyWindow() const override { return nullptr; }
    Window mainWindow() const override { return nullptr; }
    void activateApplication() override {}
    void deminiaturize(Window) override {}
    // Records each window brought to the front, in order.
    void makeKeyAndOrderFront(Window window) override { fronted.push_back(window); }
    void orderBehind(Window, Window) override {}
    // Always allows hiding, so the policy treats the taskbar switch as usable.
    bool canHideFromTaskbar() const override { return true; }
    // One entry per call, so the test can count repeated applications.
    void setHiddenFromTaskbar(bool hidden) override { hiddenFromTaskbar.push_back(hidden); }
    // Drops the callback without running it, so anything the policy posts never runs during these
    // tests.
    void post(int, std::function<void()>) override {}

    std::vector<Window> fronted;
    std::vector<bool> hiddenFromTaskbar;
};

// This view has no dock policy set, so the switch must be disabled and carry the policy's reason,
// in English, as its unavailable text.
TEST(SettingsViewTest, TaskbarSwitchIsDisabledWithItsReasonWhereHidingCannotWork) {
    SettingsAreas settings;
    SettingsView view(settings.sources(), *settings.updates);
    EXPECT_FALSE(view.taskbarRow()->toggle()->isEnabled());
    EXPECT_EQ(view.taskbarRow()->unavailableReason(),
              DockIconPolicy::hidingUnavailableReason(AppLanguage::english));
    EXPECT_EQ(view.taskbarRow()->title(), QStringLiteral("Hide from taskbar"));
}

// With a policy on the recording window system, one click must store the choice in the model's
// defaults, hide from the taskbar exactly once, and bring the settings window to the front first.
TEST(SettingsViewTest, TaskbarSwitchStoresTheChoiceAndAppliesItOnceWithTheSettingsWindow) {
    SettingsModel settings;
    RecordingWindowSystem windows;
    DockIconPolicy policy(windows);
    SettingsWindow window(*settings.model, *settings.updates);
    SettingsView& view = window.content();
    // Set before show so the switch is enabled when the window appears.
    view.setDockIconPolicy(&policy);
    window.show();
    ASSERT_TRUE(view.taskbarRow()->toggle()->isEnabled());
    EXPECT_TRUE(view.taskbarRow()->unavailableReason().isEmpty());

    view.taskbarRow()->toggle()->click();
    EXPECT_TRUE(
        settings.model->userDefaults().value(QString::fromLatin1(SettingsView::kHideDockIconKey)).toBool());
    EXPECT_EQ(windows.hiddenFromTaskbar, std::vector<bool>{true});
    ASSERT_FALSE(windows.fronted.empty());
    // Casts the window to QObject* so it compares with the recorded window entry.
    EXPECT_EQ(windows.fronted.front(), static_cast<QObject*>(&window));
}

// installedAppVersionText puts the version after a localized prefix, or uses a localized
// "unavailable" word when there is no version.
TEST(SettingsViewTest, VersionLineInEachLanguageAndItsUnavailableForm) {
    const struct {
        AppLanguage language;
        const char* withVersion;
        const char* without;
    } cases[] = {
        {AppLanguage::english, "Installed version: 2.3", "Installed version: unavailable"},
        {AppLanguage::portugueseBrazil, "Versão instalada: 2.3", "Versão instalada: indisponível"},
        {AppLanguage::spanish, "Versión instalada: 2.3", "Versión instalada: no disponible"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(SettingsView::installedAppVersionText(std::string("2.3"), item.language),
                  QString::fromUtf8(item.withVersion));
        EXPECT_EQ(SettingsView::installedAppVersionText(std::nullopt, item.language),
                  QString::fromUtf8(item.without));
    }
}

// The version line uses the build's VZ_APP_VERSION; without an update configuration the button is
// disabled and drawn at 0.6 opacity.
TEST(SettingsViewTest, UpdateButtonIsDisabledAtReducedOpacityWithoutConfiguration) {
    SettingsAreas settings;
    SettingsView view(settings.sources(), *settings.updates);
    EXPECT_EQ(view.versionLabel()->text(),
              SettingsView::installedAppVersionText(std::string(VZ_APP_VERSION), AppLanguage::english));
    EXPECT_FALSE(view.updateButton()->isEnabled());
    EXPECT_DOUBLE_EQ(view.updateButton()->look().opacity, 0.6);
}

// MARK: - Memo

TEST(SettingsViewTest, EmptyCodexListOffersOnlyItsSentenceAndTheRefresh) {
    // An empty Codex list with a custom id chosen: the menu holds only a disabled sentence naming
    // that id and the enabled refresh, and the caption repeats the sentence in the muted colour.
    SettingsAreas settings;
    settings.harnesses().catalog(MemoHarness::codex).setSelectedModelID(QStringLiteral("gpt-9-custom"));
    SettingsView view(settings.sources(), *settings.updates);
    const auto items = menuItems(*view.codexModelField()->itemMenu());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->text(), QStringLiteral("No selectable Codex models were found. Using gpt-9-custom."));
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_EQ(items[1]->text(), QStringLiteral("Refresh models"));
    EXPECT_TRUE(items[1]->isEnabled());
    EXPECT_EQ(view.codexModelCaption()->text(), items[0]->text());
    EXPECT_EQ(view.codexModelCaption()->colour(), AppTheme::textMuted);
}

// A load error with options present: the caption warns by the chosen model's display name, the
// field keeps that name, and the menu still offers both models plus refresh.
TEST(SettingsViewTest, CodexLoadFailureNamesTheChoiceInWarningAndKeepsTheOptions) {
    SettingsAreas settings;
    settings.harnesses()
        .catalog(MemoHarness::codex)
        .setOptions({{"gpt-a", "GPT A", std::nullopt}, {"rd-mini", "R&D mini", std::nullopt}});
    settings.harnesses().catalog(MemoHarness::codex).setSelectedModelID(QStringLiteral("rd-mini"));
    settings.harnesses().catalog(MemoHarness::codex).setErrorMessage(QStringLiteral("codex exited"));
    SettingsView view(settings.sources(), *settings.updates);
    EXPECT_EQ(view.codexModelCaption()->text(),
              QStringLiteral("Could not load the Codex model list. Using R&D mini."));
    EXPECT_EQ(view.codexModelCaption()->colour(), AppTheme::warning);
    EXPECT_EQ(view.codexModelField()->label(), QStringLiteral("R&D mini"));
    const auto items = menuItems(*view.codexModelField()->itemMenu());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->text(), QStringLiteral("GPT A"));
    // A data text keeps its "&".
    EXPECT_EQ(items[1]->text(), QStringLiteral("R&&D mini"));
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(items[0]->isChecked());
    // Triggering another item changes the selected model id in the catalog.
    items[0]->trigger();
    EXPECT_EQ(settings.harnesses().catalog(MemoHarness::codex).selectedModelID(), QStringLiteral("gpt-a"));
}

// While loading, the field label and caption both show the localized loading text and the spinner
// runs. The refresh entry, which is the last item, is disabled until loading ends.
TEST(SettingsViewTest, LoadingShowsItsTextAndSpinnerAndDisablesTheRefresh) {
    const struct {
        const char* language;
        const char* text;
    } cases[] = {
        {"en-US", "Loading models..."}, {"pt-BR", "Carregando modelos..."}, {"es-ES", "Cargando modelos..."}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.language);
        SettingsAreas settings({item.language});
        SettingsView view(settings.sources(), *settings.updates);
        settings.harnesses().catalog(MemoHarness::codex).setIsLoading(true);
        EXPECT_EQ(view.codexModelField()->label(), QString::fromUtf8(item.text));
        EXPECT_EQ(view.codexModelCaption()->text(), QString::fromUtf8(item.text));
        EXPECT_TRUE(view.codexModelField()->isLoading());
        EXPECT_FALSE(menuItems(*view.codexModelField()->itemMenu()).back()->isEnabled());
        settings.harnesses().catalog(MemoHarness::codex).setIsLoading(false);
        EXPECT_FALSE(view.codexModelField()->isLoading());
        EXPECT_TRUE(menuItems(*view.codexModelField()->itemMenu()).back()->isEnabled());
    }
}

// splitSlug drops leading slashes, splits once at the next slash and drops an empty piece. "//a/b"
// gives "a" and "b", and "a//b" gives "a" and "/b". providerID is the first piece, or the whole
// slug when there are no pieces, as in "//" or "".
TEST(SettingsViewTest, SlugsSplitOnceAtTheFirstSlashWithoutEmptyPieces) {
    const struct {
        const char* slug;
        QStringList pieces;
        const char* provider;
    } cases[] = {
        {"openai/gpt-5.2", {"openai", "gpt-5.2"}, "openai"},
        {"openrouter/meta/llama", {"openrouter", "meta/llama"}, "openrouter"},
        {"/leading", {"leading"}, "leading"},
        {"trailing/", {"trailing"}, "trailing"},
        {"a//b", {"a", "/b"}, "a"},
        {"//a/b", {"a", "b"}, "a"},
        // Slashes alone give no piece: the provider is the whole slug.
        {"//", {}, "//"},
        {"///", {}, "///"},
        {"/", {}, "/"},
        {"", {}, ""},
        {"plain", {"plain"}, "plain"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.slug);
        EXPECT_EQ(OpenCodeModelProviderSection::splitSlug(QString::fromUtf8(item.slug)), item.pieces);
        EXPECT_EQ(OpenCodeModelProviderSection::providerID({item.slug, "Name", std::nullopt}),
                  QString::fromUtf8(item.provider));
    }
    // Without a piece the label falls back to the display name, never to slashes.
    EXPECT_EQ(OpenCodeModelProviderSection::itemLabel({"///", "Odd model", std::nullopt}),
              QStringLiteral("Odd model"));
}

// Sections keep the order in which providers first appear. A provider's title comes from its first
// option only, so "Open AI / GPT mini" does not rename the openai section.
TEST(SettingsViewTest, ProviderSectionsKeepFirstSeenOrderAndTheFirstTitle) {
    const std::vector<CodexModelOption> catalog{
        {"openai/gpt-5.2", "OpenAI / GPT 5.2", std::nullopt},
        {"local", "local", std::nullopt},
        {"openai/gpt-mini", "Open AI / GPT mini", std::nullopt},
        {"anthropic/claude", "claude", std::nullopt},
    };
    // Four options give three sections: openai with two options, local, and anthropic.
    const auto sections = OpenCodeModelProviderSection::sections(catalog);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].id, QStringLiteral("openai"));
    EXPECT_EQ(sections[0].title, QStringLiteral("OpenAI"));
    ASSERT_EQ(sections[0].options.size(), 2u);
    EXPECT_EQ(OpenCodeModelProviderSection::itemLabel(sections[0].options[0]), QStringLiteral("GPT 5.2"));
    EXPECT_EQ(OpenCodeModelProviderSection::itemLabel(sections[0].options[1]), QStringLiteral("GPT mini"));
    EXPECT_EQ(sections[1].title, QStringLiteral("local"));
    EXPECT_EQ(OpenCodeModelProviderSection::itemLabel(sections[1].options[0]), QStringLiteral("local"));
    // Without the separator the title is the provider id and the label the model part.
    EXPECT_EQ(sections[2].title, QStringLiteral("anthropic"));
    EXPECT_EQ(OpenCodeModelProviderSection::itemLabel(sections[2].options[0]), QStringLiteral("claude"));
    // An empty catalog yields no sections.
    EXPECT_TRUE(OpenCodeModelProviderSection::sections({}).empty());
}

// OpenCode is chosen before the view exists, so showing the view loads the OpenCode list once and
// shows only the OpenCode field.
TEST(SettingsViewTest, OpenCodeMenuGroupsByProviderWithOneCheckMarkAfterALoad) {
    SettingsAreas settings({"en-US"}, {},
                           {{"openai/gpt-5.2", "OpenAI / GPT 5.2", std::nullopt},
                            {"openai/gpt-5.2-mini", "OpenAI / GPT 5.2 mini", std::nullopt},
                            {"r&d/mini", "R&D / mini", std::nullopt},
                            {"local", "local", std::nullopt}});
    settings.harnesses().setSelectedHarness(MemoHarness::opencode);
    SettingsView view(settings.sources(), *settings.updates);
    view.show();
    ASSERT_TRUE(test::waitUntil(
        [&] { return !settings.harnesses().catalog(MemoHarness::opencode).options().empty(); }));
    EXPECT_EQ(settings.openCodeCatalogLoads->load(), 1);
    EXPECT_TRUE(view.openCodeModelField()->isVisibleTo(&view));
    EXPECT_FALSE(view.codexModelField()->isVisibleTo(&view));

    // Three provider submenus plus the refresh entry; "R&D" is doubled to "R&&D" in the title.
    const auto submenus = menuItems(*view.openCodeModelField()->itemMenu());
    ASSERT_EQ(submenus.size(), 4u);
    QStringList titles;
    int checks = 0;
    QString checkedSlug;
    for (QAction* submenu : submenus) {
        titles << submenu->text();
        // The refresh entry has no submenu and is only counted for its title.
        if (submenu->menu() == nullptr) {
            continue;
        }
        for (QAction* action : submenu->menu()->actions()) {
            // Check marks are counted across all groups; exactly one may be set, on the catalog's
            // selected slug.
            if (action->isChecked()) {
                ++checks;
                checkedSlug = action->data().toString();
            }
        }
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("OpenAI"), QStringLiteral("R&&D"), QStringLiteral("local"),
                                   QStringLiteral("Refresh OpenCode models")}));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(checkedSlug, settings.harnesses().catalog(MemoHarness::opencode).selectedModelID());
    const auto openai = submenus[0]->menu()->actions();
    ASSERT_EQ(openai.size(), 2);
    EXPECT_EQ(openai[0]->text(), QStringLiteral("GPT 5.2"));
    // The second openai item selects the mini model, and the caption then shows its full slug.
    openai[1]->trigger();
    EXPECT_EQ(settings.harnesses().catalog(MemoHarness::opencode).selectedModelID(),
              QStringLiteral("openai/gpt-5.2-mini"));
    EXPECT_EQ(view.openCodeModelCaption()->text(), QStringLiteral("openai/gpt-5.2-mini"));

    // Showing the window again with a list loaded loads nothing.
    view.hide();
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(settings.openCodeCatalogLoads->load(), 1);

    // Each refill replaces the provider submenus instead of piling them up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.openCodeModelField()
                  ->itemMenu()
                  ->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)
                  .size(),
              3);
}

// Showing the view loads only the selected Codex list. The first switch to OpenCode loads its
// list, and further switches while both lists are filled load neither again.
TEST(SettingsViewTest, ChoosingAHarnessLoadsItsEmptyListOnce) {
    SettingsAreas settings({"en-US"}, {{"gpt-a", "GPT A", std::nullopt}},
                           {{"openai/gpt-5.2", "OpenAI / GPT 5.2", std::nullopt}});
    SettingsView view(settings.sources(), *settings.updates);
    view.show();
    ASSERT_TRUE(
        test::waitUntil([&] { return !settings.harnesses().catalog(MemoHarness::codex).options().empty(); }));
    EXPECT_EQ(settings.codexCatalogLoads->load(), 1);
    EXPECT_EQ(settings.openCodeCatalogLoads->load(), 0);
    view.harnessRows()[1]->click();
    ASSERT_TRUE(test::waitUntil(
        [&] { return !settings.harnesses().catalog(MemoHarness::opencode).options().empty(); }));
    view.harnessRows()[1]->click();
    view.harnessRows()[0]->click();
    // Lets any queued load start before the counters are read, so a stray second load would show.
    QCoreApplication::processEvents();
    EXPECT_EQ(settings.openCodeCatalogLoads->load(), 1);
    EXPECT_EQ(settings.codexCatalogLoads->load(), 1);
}

// A ready Codex snapshot with no action keeps the install card hidden; the card follows the
// install state first and the readiness action after that.
TEST(SettingsViewTest, InstallCardFollowsTheInstallStateAndTheReadinessRequest) {
    SettingsAreas settings;
    RuntimeReadinessSnapshot snapshot = RuntimeReadinessSnapshot::initial(AppLanguage::english);
    snapshot.codex.action = std::nullopt;
    snapshot.codex.actionTitle = std::nullopt;
    snapshot.codex.detail = "Codex CLI is ready.";
    settings.readiness().setRuntimeReadiness(snapshot);
    SettingsView view(settings.sources(), *settings.updates);
    EXPECT_FALSE(view.shouldShowSelectedHarnessInstallCard());
    EXPECT_TRUE(view.installCardHost()->isHidden());

    // The failure text holds angle brackets and "&". It must reach the card as is, with "Try
    // again" on the button.
    settings.harnesses()
        .install(MemoHarness::codex)
        .setState(CodexInstallState::failed("npm ERR! <EACCES> & denied"));
    EXPECT_TRUE(view.shouldShowSelectedHarnessInstallCard());
    EXPECT_FALSE(view.installCardHost()->isHidden());
    EXPECT_EQ(view.selectedHarnessInstallDetail(), QStringLiteral("npm ERR! <EACCES> & denied"));
    EXPECT_EQ(view.selectedHarnessInstallButtonTitle(), QStringLiteral("Try again"));
    // The install guide's card, with the failure as plain text.
    MemoHarnessInstallStatusCard* card = view.installCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->harness(), MemoHarness::codex);
    EXPECT_EQ(card->detail(), QStringLiteral("npm ERR! <EACCES> & denied"));
    // Plain text format keeps the brackets and "&" from being read as rich text.
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("detail"))->textFormat(), Qt::PlainText);
    ASSERT_NE(card->installButton(), nullptr);
    EXPECT_EQ(card->installButton()->text(), QStringLiteral("Try again"));

    // Installing keeps the same card, removes its button and names the step on the spinner for
    // accessibility.
    settings.harnesses().install(MemoHarness::codex).setState(CodexInstallState::installing());
    EXPECT_TRUE(view.selectedHarnessIsInstalling());
    EXPECT_EQ(view.selectedHarnessInstallDetail(), QStringLiteral("Installing Codex CLI with npm..."));
    EXPECT_EQ(view.selectedHarnessInstallButtonTitle(), QStringLiteral("Install Codex"));
    ASSERT_EQ(view.installCard(), card);
    EXPECT_TRUE(card->isInstalling());
    EXPECT_EQ(card->installButton(), nullptr);
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("spinner"))->accessibleName(),
              QStringLiteral("Installing Codex CLI with npm..."));

    // After success the card hides while the snapshot still has no install action.
    settings.harnesses().install(MemoHarness::codex).setState(CodexInstallState::succeeded());
    EXPECT_FALSE(view.shouldShowSelectedHarnessInstallCard());
    EXPECT_TRUE(view.installCardHost()->isHidden());

    // The readiness check asking for the tool brings the card back with its detail.
    snapshot.codex.level = RuntimeReadinessLevel::blocked;
    snapshot.codex.detail = "Codex CLI was not found.";
    snapshot.codex.action = RuntimeReadinessAction::installCodexCLI;
    snapshot.codex.actionTitle = "Install";
    settings.readiness().setRuntimeReadiness(snapshot);
    EXPECT_TRUE(view.shouldShowSelectedHarnessInstallCard());
    EXPECT_EQ(view.selectedHarnessInstallDetail(), QStringLiteral("Codex CLI was not found."));
}

TEST(SettingsViewTest, SettingsAndTheInstallGuideRaisingGiveOneBoxInTheWindowPressedLast) {
    using Presenter = MemoHarnessInstallConfirmationPresenter;
    SettingsModel settings;
    RuntimeReadinessSnapshot snapshot = settings.model->readiness().runtimeReadiness();
    snapshot.codex.action = RuntimeReadinessAction::installCodexCLI;
    // Giving the snapshot an install action makes Settings show its install card.
    settings.model->readiness().setRuntimeReadiness(snapshot);

    // Stands in for the main window holding the install guide, so the two windows can compete for
    // the confirmation box.
    QWidget mainWindow;
    auto* layout = new QVBoxLayout(&mainWindow);
    auto* guide = new MemoHarnessInstallGuideView(settings.model->harnesses());
    layout->addWidget(guide);
    mainWindow.resize(700, 400);
    mainWindow.show();
    SettingsWindow window(*settings.model, *settings.updates);
    window.show();
    // Settings may replace its card as the readiness changes: look it up at each press.
    const auto settingsCard = [&] { return window.content().installCard(); };
    ASSERT_NE(settingsCard(), nullptr);

    Presenter& presenter = Presenter::of(settings.model->harnesses());
    // Counts the visible message boxes among top-level widgets, so a second box on either window
    // would show.
    const auto visibleBoxes = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += qobject_cast<QMessageBox*>(widget) && widget->isVisible() ? 1 : 0;
        }
        return count;
    };
    const auto confirmText = [](QMessageBox* box) {
        return box->findChild<QPushButton*>(QStringLiteral("confirmButton"))->text();
    };

    // The guide's press, then Settings' press before the box shows: one box, in Settings, naming
    // the tool on its button.
    guide->card(MemoHarness::codex)->installButton()->click();
    settingsCard()->installButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return presenter.box(MemoHarness::codex) != nullptr; }));
    QMessageBox* box = presenter.box(MemoHarness::codex);
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleBoxes(), 1);
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_EQ(confirmText(box), QStringLiteral("Install Codex"));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("npm i -g @openai/codex")));
    // Escape cancels: no confirmation stays presented and the install state returns to idle.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(settings.model->harnesses().install(MemoHarness::codex).isConfirmationPresented());
    EXPECT_EQ(settings.model->harnesses().install(MemoHarness::codex).state(), CodexInstallState::idle());

    // Settings first, the guide last: the guide's window and its plain "Install".
    settingsCard()->installButton()->click();
    guide->card(MemoHarness::codex)->installButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return presenter.box(MemoHarness::codex) != nullptr; }));
    box = presenter.box(MemoHarness::codex);
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleBoxes(), 1);
    EXPECT_EQ(box->parentWidget(), &mainWindow);
    EXPECT_EQ(confirmText(box), QStringLiteral("Install"));
    box->reject();
    EXPECT_FALSE(settings.model->harnesses().install(MemoHarness::codex).isConfirmationPresented());

    // The install of the readiness list in Settings, pressed after the guide's: Settings' window.
    window.content().toggleRuntimeReadiness();
    ASSERT_TRUE(
        test::waitUntil([&] { return !settings.model->readiness().runtimeReadiness().isRefreshing; }));
    snapshot.isRefreshing = false;
    // A title next to the action gives the row an action button, which RuntimeReadinessRow needs
    // before it shows one.
    snapshot.codex.actionTitle = "Install";
    settings.model->readiness().setRuntimeReadiness(snapshot);
    const auto rows = window.content().runtimeReadinessRows();
    ASSERT_FALSE(rows.empty());
    ASSERT_NE(rows[0]->actionButton(), nullptr);
    // The guide is pressed first and the readiness row last, so the box goes to Settings.
    guide->card(MemoHarness::codex)->installButton()->click();
    rows[0]->actionButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return presenter.box(MemoHarness::codex) != nullptr; }));
    box = presenter.box(MemoHarness::codex);
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleBoxes(), 1);
    EXPECT_EQ(box->parentWidget(), &window);
    box->reject();
}

// MARK: - Runtime readiness

TEST(SettingsViewTest, ReadinessShortcutShowsAndRefreshesThenHidesWithoutRefreshing) {
    SettingsModel settings;
    SettingsWindow window(*settings.model, *settings.updates);
    SettingsView& view = window.content();
    window.show();
    // The application coming forward checks readiness by itself; that check ends first.
    test::waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 1000ms);
    ASSERT_TRUE(
        test::waitUntil([&] { return !settings.model->readiness().runtimeReadiness().isRefreshing; }));
    // Baseline after start-up checks, so only the shortcut's check is counted.
    const int before = settings.readinessChecks->load();

    // Ctrl+R without Alt is not the shortcut, so the list stays hidden and no check starts.
    QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(view.showsRuntimeReadiness());
    EXPECT_FALSE(settings.model->readiness().runtimeReadiness().isRefreshing);

    // Ctrl+Alt+R shows the list and starts exactly one check.
    QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(view.showsRuntimeReadiness());
    EXPECT_FALSE(view.runtimeReadinessSection()->isHidden());
    ASSERT_TRUE(test::waitUntil([&] { return settings.readinessChecks->load() == before + 1; }));
    ASSERT_TRUE(
        test::waitUntil([&] { return !settings.model->readiness().runtimeReadiness().isRefreshing; }));

    // The same shortcut hides the list and starts no further check.
    QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(view.showsRuntimeReadiness());
    EXPECT_TRUE(view.runtimeReadinessSection()->isHidden());
    EXPECT_FALSE(settings.model->readiness().runtimeReadiness().isRefreshing);
    QCoreApplication::processEvents();
    EXPECT_EQ(settings.readinessChecks->load(), before + 1);

    // Closing the window forgets the list.
    QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(view.showsRuntimeReadiness());
    window.hide();
    window.show();
    EXPECT_FALSE(view.showsRuntimeReadiness());
    EXPECT_TRUE(view.runtimeReadinessSection()->isHidden());
    // Lets the check started by the last shortcut end before the fixture is destroyed.
    test::waitUntil([&] { return !settings.model->readiness().runtimeReadiness().isRefreshing; });
}

// A sound server that went away and came back shows as soon as the user asks, not at the monitor's
// next try.
TEST(SettingsViewTest, RefreshLooksForTheSoundServerAtOnce) {
    // The fake monitor counts looks and lists whatever devices the test assigns.
    auto monitor = std::make_shared<test::FakeSoundServerMonitor>();
    SettingsAreas f({"en-US"}, {}, {}, monitor);
    SettingsView view(f.sources(), *f.updates);
    // Found by object name; one click must ask the monitor at once and read the inputs again,
    // which now include the headset.
    auto* refresh = view.findChild<QAbstractButton*>(QStringLiteral("refreshPermissionsAndInputs"));
    ASSERT_NE(refresh, nullptr);

    monitor->devices = {{"mic-2", "A headset", false}};
    refresh->click();
    EXPECT_EQ(monitor->looksAsked, 1);
    EXPECT_EQ(f.readiness().audioInputs().size(), 2u) << "the inputs were read again";
}

// One view serves both cases, so the rows must rebuild when the permissions change. Restricted on
// both means no sound server: a status line and no button. Denied or undetermined gives one
// enabled Grant button.
TEST(SettingsViewTest, PermissionRowsWithoutASoundServerSaySoAndOfferNoButton) {
    SettingsAreas f;
    SettingsView view(f.sources(), *f.updates);
    const char* rows[] = {"microphonePermission", "screenRecordingPermission"};
    struct Case {
        CapturePermissionState permissions;
        bool noServer;
    };
    const Case cases[] = {
        {{CapturePermissionValue::restricted, CapturePermissionValue::restricted}, true},
        {{CapturePermissionValue::denied, CapturePermissionValue::notDetermined}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noServer ? "no sound server" : "not granted");
        f.readiness().setCapturePermissions(c.permissions);
        for (const char* name : rows) {
            SCOPED_TRACE(name);
            auto* row = view.findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(row, nullptr);
            auto* status = row->findChild<QLabel*>(QStringLiteral("noSoundServer"));
            const auto buttons = row->findChildren<QAbstractButton*>();
            if (c.noServer) {
                ASSERT_NE(status, nullptr);
                EXPECT_EQ(status->text(), QStringLiteral("No sound server running"));
                EXPECT_TRUE(buttons.isEmpty()) << "a Grant button could do nothing";
            } else {
                EXPECT_EQ(status, nullptr);
                ASSERT_EQ(buttons.size(), 1);
                EXPECT_EQ(buttons.front()->text(), QStringLiteral("Grant"));
                EXPECT_TRUE(buttons.front()->isEnabled());
            }
        }
    }
}

// Levels map to a symbol and colour; checking shows a spinner with no symbol and no colour.
TEST(SettingsViewTest, ReadinessRowsShowTheirLevelAndOnlyCompleteActions) {
    test::guiApp();
    const struct {
        RuntimeReadinessLevel level;
        const char* symbol;
        std::optional<AppThemeToken> colour;
    } levels[] = {
        {RuntimeReadinessLevel::ready, "checkmark.circle.fill", AppTheme::success},
        {RuntimeReadinessLevel::warning, "exclamationmark.triangle.fill", AppTheme::warning},
        {RuntimeReadinessLevel::blocked, "xmark.circle.fill", AppTheme::warning},
        {RuntimeReadinessLevel::checking, "", std::nullopt},
    };
    for (const auto& item : levels) {
        RuntimeReadinessItem readiness;
        readiness.level = item.level;
        // An empty handler is enough here because the item has no action and so no button.
        RuntimeReadinessRow row(readiness, {});
        EXPECT_EQ(row.statusSymbol(), QString::fromUtf8(item.symbol));
        EXPECT_EQ(row.statusColour(), item.colour);
        EXPECT_EQ(row.showsSpinner(), item.level == RuntimeReadinessLevel::checking);
    }

    std::vector<RuntimeReadinessAction> performed;
    const auto handler = [&](RuntimeReadinessAction action) { performed.push_back(action); };
    // A button needs both an action and a title; either one alone gives none.
    RuntimeReadinessItem untitled;
    untitled.action = RuntimeReadinessAction::openFFmpegSetup;
    EXPECT_EQ(RuntimeReadinessRow(untitled, handler).actionButton(), nullptr);
    RuntimeReadinessItem actionless;
    actionless.actionTitle = "Open";
    EXPECT_EQ(RuntimeReadinessRow(actionless, handler).actionButton(), nullptr);
    RuntimeReadinessItem complete;
    complete.action = RuntimeReadinessAction::openFFmpegSetup;
    complete.actionTitle = "Get ffmpeg & more";
    complete.detail = "A detail";
    RuntimeReadinessRow row(complete, handler);
    ASSERT_NE(row.actionButton(), nullptr);
    // The title's "&" is doubled so it shows literally.
    EXPECT_EQ(row.actionButton()->text(), QStringLiteral("Get ffmpeg && more"));
    // The click passes the row's action to the handler exactly once.
    row.actionButton()->click();
    EXPECT_EQ(performed, std::vector<RuntimeReadinessAction>{RuntimeReadinessAction::openFFmpegSetup});
    // The detail can be selected with the mouse.
    EXPECT_TRUE(row.detailLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

// After the list is toggled on, the initial snapshot shows two checking rows, each with an action
// button, and a divider in the section.
TEST(SettingsViewTest, TheFirstSnapshotShowsTwoCheckingRowsThenTheDivider) {
    SettingsAreas settings;
    SettingsView view(settings.sources(), *settings.updates);
    view.show();
    view.toggleRuntimeReadiness();
    // Whatever the check started, the list shows the snapshot before any check finished.
    settings.readiness().setRuntimeReadiness(RuntimeReadinessSnapshot::initial(AppLanguage::english));
    const auto rows = view.runtimeReadinessRows();
    ASSERT_EQ(rows.size(), 2u);
    for (RuntimeReadinessRow* row : rows) {
        EXPECT_TRUE(row->showsSpinner());
        ASSERT_NE(row->actionButton(), nullptr);
    }
    EXPECT_NE(view.runtimeReadinessSection()->findChild<QWidget*>(QStringLiteral("readinessDivider")),
              nullptr);
    // Waits out the check that opening the list started, before the fixture goes away.
    test::waitUntil([&] { return !settings.readiness().runtimeReadiness().isRefreshing; });
}

// contentAlpha maps a position to opacity: 0→0, 0.29→0.41, 0.58→0.82, 1→1, and NaN→0, so halving
// 0.58 halves 0.82.
TEST(SettingsViewTest, TopFadeRunsFromTheEdgeToFullContent) {
    EXPECT_DOUBLE_EQ(SettingsScrollTopFadeMask::contentAlpha(0), 0);
    EXPECT_NEAR(SettingsScrollTopFadeMask::contentAlpha(0.58), 0.82, 1e-12);
    EXPECT_DOUBLE_EQ(SettingsScrollTopFadeMask::contentAlpha(1), 1);
    EXPECT_NEAR(SettingsScrollTopFadeMask::contentAlpha(0.29), 0.41, 1e-12);
    EXPECT_DOUBLE_EQ(SettingsScrollTopFadeMask::contentAlpha(std::nan("")), 0);
}

TEST(SettingsViewTest, TabGoesDownTheWindowThroughNamedControlsThatShowTheirFocus) {
    SettingsAreas settings;
    SettingsView view(settings.sources(), *settings.updates);
    view.resize(460, 680);
    view.show();
    // The window must be active for Tab key clicks to move focus.
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // The first Tab in a window with nothing focused goes to its first control.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }

    std::vector<QWidget*> stops;
    std::vector<QImage> unfocused;
    // At most 80 presses; the walk stops as soon as focus comes back to the first stop.
    for (int i = 0; i < 80; ++i) {
        QWidget* before = QApplication::focusWidget();
        QTest::keyClick(before != nullptr ? before : &view, Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (!stops.empty() && focused == stops.front()) {
            break;
        }
        stops.push_back(focused);
    }
    // More than one stop is needed for order and look checks to mean anything.
    ASSERT_GT(stops.size(), 1U);
    // Positions are measured in the scroll area's content widget, so scrolling does not shift
    // them.
    QWidget* column = view.findChild<ThemedScrollArea*>()->widget();
    int lastTop = -1;
    for (QWidget* stop : stops) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(stop);
        ASSERT_NE(accessible, nullptr);
        const QString spokenName = accessible->text(QAccessible::Name);
        SCOPED_TRACE(stop->objectName().toStdString() + " / " + spokenName.toStdString());
        // Every stop needs an object name and a spoken name.
        EXPECT_FALSE(stop->objectName().isEmpty());
        EXPECT_FALSE(spokenName.isEmpty());
        // Down the column: no stop lies above the one before it.
        const int top = stop->mapTo(column, QPoint(0, 0)).y();
        // A stop may sit up to 2 px above the one before it, which allows for controls on one line
        // with slightly different tops.
        EXPECT_GE(top, lastTop - 2);
        lastTop = top;
    }

    // Each stop looks different while the keyboard has it on it. The focus is back on the first
    // stop, which is left out: the pictures of the others are their unfocused looks.
    for (QWidget* stop : stops) {
        unfocused.push_back(stop->grab().toImage());
    }
    // i runs to size so the last press wraps to index 0. That stop is skipped because its picture
    // was taken while it had the focus.
    for (std::size_t i = 1; i <= stops.size(); ++i) {
        const std::size_t at = i % stops.size();
        SCOPED_TRACE(stops[at]->objectName().toStdString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), stops[at]);
        if (at == 0) {
            continue;
        }
        // A stop that looks the same with the focus as without it fails here.
        EXPECT_NE(stops[at]->grab().toImage(), unfocused[at]);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
