#include "ui/settings/SettingsView.h"

#include "ui/controls/ReadingOrder.h"
#include "app/model/AppError.h"
#include "app/model/AppLocalization.h"
#include "app/model/AppHarnesses.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppReadiness.h"
#include "app/shell/DockIconPolicy.h"
#include "app/updater/AutoUpdateManager.h"
#include "core/memo/AppBundle.h"
#include "core/text/TextCatalog.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/DataText.h"
#include "ui/controls/MenuReset.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/KeyboardShortcutHost.h"
#include "ui/controls/Spinner.h"
#include "ui/controls/Switch.h"
#include "ui/controls/ThemedLabel.h"
#include "ui/settings/OpenCodeModelProviderSection.h"
#include "ui/settings/RuntimeReadinessRow.h"
#include "ui/settings/SettingsCaptureModeRow.h"
#include "ui/settings/SettingsCaptureSection.h"
#include "ui/settings/SettingsDivider.h"
#include "ui/settings/SettingsInputSection.h"
#include "ui/settings/SettingsMenuField.h"
#include "ui/settings/SettingsScrollTopFadeMask.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsToggleRow.h"
#include "ui/settings/SoftwareUpdateButton.h"
#include "ui/setup/MemoHarnessInstallConfirmationPresenter.h"
#include "ui/setup/MemoHarnessInstallGuideView.h"
#include "ui/setup/MemoHarnessInstallStatusCard.h"
#include "ui/theme/Spring.h"
#include "ui/theme/SpringValue.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"
#include "ui/window/AppLiquidGlassBackground.h"
#include "ui/window/ThemedScrollArea.h"

#include <QActionGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vz {

namespace {

constexpr Spring kReadinessSpring{0.22, 0.85};

QIcon menuSymbol(const QString& name, const QWidget& owner) {
    return QIcon(
        Symbol::pixmap(name, 16, Theme::instance().color(AppTheme::textPrimary), owner.devicePixelRatioF()));
}

void clearLayout(QWidget& host) {
    // The old parts may be running the very click that rebuilt them: they go once it returns.
    const auto children = host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (host.layout() != nullptr) {
            host.layout()->removeWidget(child);
        }
        child->hide();
        child->setObjectName(QStringLiteral("retired"));
        child->deleteLater();
    }
}

GlassButton* secondaryButton(const QString& title, const QString& symbol) {
    auto* button =
        new GlassButton(title, GlassButtonStyle{AppTheme::accent, GlassButtonStyle::Prominence::secondary});
    button->setSymbol(symbol);
    button->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

SettingsView::SettingsView(Sources sources, AutoUpdateManager& autoUpdateManager, QWidget* parent)
    : QWidget(parent), m_harnesses(sources.harnesses), m_readiness(sources.readiness),
      m_library(sources.library), m_settings(sources.settings), m_showBanner(std::move(sources.showBanner)),
      m_autoUpdateManager(autoUpdateManager), m_language(sources.language),
      m_loginItem(LoginItem::forCurrentUser()) {
    setObjectName(QStringLiteral("settingsView"));
    // Install confirmations raised here show over this window, with the tool named on the button.
    MemoHarnessInstallConfirmationPresenter::of(m_harnesses)
        .attach(this, MemoHarnessInstallConfirmationPresenter::HostRole::other);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scrollArea = new ThemedScrollArea(Qt::Vertical, true);
    layout->addWidget(m_scrollArea);

    m_column = new QWidget;
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(22, 6, 22, 24);
    m_columnLayout->setSpacing(28);
    m_columnLayout->addWidget(buildHeader());
    // The input and capture sections follow the readiness area alone.
    m_inputSection = new SettingsInputSection(m_readiness);
    m_captureSection = new SettingsCaptureSection(m_readiness);
    for (SettingsSection* section :
         {static_cast<SettingsSection*>(m_inputSection), static_cast<SettingsSection*>(m_captureSection),
          buildMemoSection(), buildPermissionsSection(), buildStorageSection(), buildStartupSection(),
          buildTaskbarSection(), buildSoftwareUpdateSection(), buildRuntimeReadinessSection()}) {
        m_sections.push_back(section);
        m_columnLayout->addWidget(section);
    }
    m_columnLayout->addSpacing(20);
    m_columnLayout->addStretch(1);
    m_scrollArea->setContent(m_column);

    m_fadeMask = new SettingsScrollTopFadeMask(kFadeHeight, this);
    m_fadeMask->raise();
    m_shortcutHost = new KeyboardShortcutHost(
        QStringLiteral("r"), Qt::ControlModifier | Qt::AltModifier, [this] { toggleRuntimeReadiness(); },
        this);

    connect(&m_harnesses, &AppHarnesses::selectedHarnessChanged, this, [this] {
        updateMemo();
        // Loads the newly chosen harness's models when it has none yet.
        refreshSelectedCatalogIfNeeded(m_harnesses.selectedHarness());
    });
    for (const MemoHarness harness : kAllMemoHarnesses) {
        const HarnessCatalog* catalog = &m_harnesses.catalog(harness);
        const auto update = harness == MemoHarness::codex ? &SettingsView::updateCodexPicker
                                                          : &SettingsView::updateOpenCodePicker;
        for (auto signal : {&HarnessCatalog::optionsChanged, &HarnessCatalog::isLoadingChanged,
                            &HarnessCatalog::errorMessageChanged, &HarnessCatalog::selectedModelIDChanged}) {
            connect(catalog, signal, this, update);
        }
        connect(&m_harnesses.install(harness), &HarnessInstall::stateChanged, this,
                &SettingsView::updateInstallCard);
    }
    connect(&m_readiness, &AppReadiness::runtimeReadinessChanged, this, [this] {
        updateInstallCard();
        updateRuntimeReadiness();
    });
    connect(&m_readiness, &AppReadiness::capturePermissionsChanged, this, &SettingsView::updatePermissions);
    connect(&m_autoUpdateManager, &AutoUpdateManager::changed, this, &SettingsView::updateSoftwareUpdate);
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        populateCodexMenu();
        populateOpenCodeMenu();
        update();
    });

    updateMemo();
    updatePermissions();
    updateTaskbar();
    updateSoftwareUpdate();
    m_startAtLoginRow->toggle()->setChecked(startAtLogin());
}

SettingsView::~SettingsView() = default;

// MARK: - Stored choices and the login item

bool SettingsView::hideDockIcon() const {
    return m_settings.value(QString::fromLatin1(kHideDockIconKey), false).toBool();
}

bool SettingsView::startAtLogin() const {
    return m_settings.value(QString::fromLatin1(kStartAtLoginKey), false).toBool();
}

void SettingsView::storeStartAtLogin(bool value) {
    m_settings.setValue(QString::fromLatin1(kStartAtLoginKey), value);
    m_settings.sync();
    m_startAtLoginRow->toggle()->setChecked(value);
}

void SettingsView::synchronizeStartAtLoginFromSystem() {
    // Setting the switch here sends no click, so the sync never registers anything.
    storeStartAtLogin(m_loginItem.isEnabled());
}

void SettingsView::startAtLoginClicked(bool wish) {
    storeStartAtLogin(wish);
    // Only a wish that differs from what the desktop will do is acted on.
    if (wish != m_loginItem.isEnabled()) {
        applyStartAtLoginPreference(wish);
    }
}

void SettingsView::applyStartAtLoginPreference(bool shouldStart) {
    const auto result = shouldStart ? m_loginItem.registerItem() : m_loginItem.unregisterItem();
    if (result) {
        return;
    }
    synchronizeStartAtLoginFromSystem();
    m_showBanner(AppLocalization::localizedError(AppError(result.error()), m_language));
}

void SettingsView::setDockIconPolicy(DockIconPolicy* policy) {
    m_dockIconPolicy = policy;
    updateTaskbar();
}

void SettingsView::hideDockIconClicked(bool hide) {
    m_settings.setValue(QString::fromLatin1(kHideDockIconKey), hide);
    m_settings.sync();
    if (m_dockIconPolicy != nullptr) {
        m_dockIconPolicy->apply(hide, window());
    }
}

// MARK: - Window-level work

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    synchronizeStartAtLoginFromSystem();
    refreshSelectedCatalogIfNeeded(m_harnesses.selectedHarness());
}

void SettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) {
        return;
    }
    // The readiness list is a look behind the scenes: it never stays open for the next visit.
    if (m_showsRuntimeReadiness) {
        m_showsRuntimeReadiness = false;
        m_readinessPresence->jumpTo(0);
        m_readinessSection->hide();
    }
}

void SettingsView::refreshSelectedCatalogIfNeeded(MemoHarness harness) {
    m_harnesses.catalog(harness).loadIfNeeded();
}

void SettingsView::toggleRuntimeReadiness() {
    const bool wasShown = m_showsRuntimeReadiness;
    m_showsRuntimeReadiness = !wasShown;
    if (m_showsRuntimeReadiness) {
        updateRuntimeReadiness();
        m_readinessPresence->jumpTo(0);
        m_readinessSection->show();
        // The same spring whatever the motion setting: the list must visibly arrive.
        m_readinessPresence->animateTo(1, kReadinessSpring, false);
        m_readiness.refreshRuntimeReadiness();
    } else {
        m_readinessPresence->jumpTo(0);
        m_readinessSection->hide();
    }
}

void SettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPoint offset = mapTo(window(), QPoint(0, 0));
    painter.translate(-offset);
    AppLiquidGlassBackground::paint(painter, window()->size(), QRectF(QPointF(offset), QSizeF(size())));
}

void SettingsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_fadeMask->setGeometry(0, 0, width(), kFadeHeight);
}

std::vector<SettingsSection*> SettingsView::sections() const {
    return m_sections;
}

// MARK: - Header, input and capture

QWidget* SettingsView::buildHeader() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("settingsHeader"));
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new ThemedLabel(AppLocalization::value(AppText::settings, m_language),
                                      TextStyle::title3, AppTheme::textPrimary, QFont::DemiBold));
    auto* subtitle = new ThemedLabel(AppLocalization::value(AppText::settingsSubtitle, m_language),
                                     TextStyle::callout, AppTheme::textMuted);
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    return header;
}

SettingsMenuField* SettingsView::inputField() const {
    return m_inputSection->field();
}

ThemedLabel* SettingsView::inputCaption() const {
    return m_inputSection->caption();
}

const std::array<SettingsCaptureModeRow*, kAllSourceModes.size()>& SettingsView::captureRows() const {
    return m_captureSection->rows();
}

// MARK: - Memo

QString SettingsView::memoHarnessLabel(AppLanguage language) {
    return AppLocalization::value(AppText::memoHarnessLabel, language);
}

QString SettingsView::memoModelTitle(AppLanguage language) {
    return AppLocalization::value(AppText::memoModel, language);
}

QString SettingsView::loadingModelsText(AppLanguage language) {
    return AppLocalization::value(AppText::loadingModels, language);
}

SettingsSection* SettingsView::buildMemoSection() {
    auto* section = new SettingsSection(QStringLiteral("Memo"), QStringLiteral("sparkles"));
    section->setObjectName(QStringLiteral("memoSection"));
    QVBoxLayout* content = section->contentLayout();
    content->setSpacing(14);
    content->addWidget(new ThemedLabel(memoHarnessLabel(m_language), TextStyle::callout,
                                       AppTheme::textSecondary, QFont::Medium));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    for (std::size_t index = 0; index < kAllMemoHarnesses.size(); ++index) {
        const MemoHarness harness = kAllMemoHarnesses[index];
        auto* row = new SettingsCaptureModeRow(AppLocalization::harnessDisplayName(harness),
                                               harness == MemoHarness::codex ? QStringLiteral("sparkles")
                                                                             : QStringLiteral("terminal"),
                                               false, m_language);
        row->setObjectName(harness == MemoHarness::codex ? QStringLiteral("codex")
                                                         : QStringLiteral("opencode"));
        connect(row, &QAbstractButton::clicked, this,
                [this, harness] { m_harnesses.setSelectedHarness(harness); });
        m_harnessRows[index] = row;
        rows->addWidget(row);
    }
    content->addLayout(rows);
    m_harnessDescription = new ThemedLabel(QString(), TextStyle::caption, AppTheme::textMuted);
    m_harnessDescription->setWordWrap(true);
    content->addWidget(m_harnessDescription);
    m_installCardHost = new QWidget;
    m_installCardHost->setObjectName(QStringLiteral("installCardHost"));
    auto* hostLayout = new QVBoxLayout(m_installCardHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_installCardHost);
    content->addWidget(new SettingsDivider);

    auto buildPicker = [this](const QString& symbol, SettingsMenuField*& field, ThemedLabel*& caption) {
        auto* picker = new QWidget;
        auto* layout = new QVBoxLayout(picker);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(14);
        auto* title = new ThemedLabel(memoModelTitle(m_language), TextStyle::callout, AppTheme::textSecondary,
                                      QFont::Medium);
        layout->addWidget(title);
        field = new SettingsMenuField(symbol);
        // The title names the picker for assistive technology.
        title->setBuddy(field);
        layout->addWidget(field);
        caption = new ThemedLabel(QString(), TextStyle::caption, AppTheme::textMuted);
        caption->setWordWrap(true);
        layout->addWidget(caption);
        return picker;
    };
    m_codexPicker = buildPicker(QStringLiteral("cpu"), m_codexField, m_codexCaption);
    m_codexPicker->setObjectName(QStringLiteral("codexModelPicker"));
    m_codexField->setObjectName(QStringLiteral("codexModelMenu"));
    m_openCodePicker = buildPicker(QStringLiteral("terminal"), m_openCodeField, m_openCodeCaption);
    m_openCodePicker->setObjectName(QStringLiteral("openCodeModelPicker"));
    m_openCodeField->setObjectName(QStringLiteral("openCodeModelMenu"));
    connect(m_codexField, &SettingsMenuField::aboutToOpen, this, &SettingsView::populateCodexMenu);
    connect(m_openCodeField, &SettingsMenuField::aboutToOpen, this, &SettingsView::populateOpenCodeMenu);
    content->addWidget(m_codexPicker);
    content->addWidget(m_openCodePicker);
    return section;
}

void SettingsView::updateMemo() {
    const MemoHarness harness = m_harnesses.selectedHarness();
    for (std::size_t index = 0; index < kAllMemoHarnesses.size(); ++index) {
        m_harnessRows[index]->setSelected(kAllMemoHarnesses[index] == harness);
    }
    m_harnessDescription->setText(AppLocalization::value(harness == MemoHarness::codex
                                                             ? AppText::codexHarnessSettingsDescription
                                                             : AppText::openCodeHarnessSettingsDescription,
                                                         m_language));
    m_codexPicker->setVisible(harness == MemoHarness::codex);
    m_openCodePicker->setVisible(harness == MemoHarness::opencode);
    updateInstallCard();
    updateCodexPicker();
    updateOpenCodePicker();
}

HarnessCatalog& SettingsView::codex() const {
    return m_harnesses.catalog(MemoHarness::codex);
}

HarnessCatalog& SettingsView::openCode() const {
    return m_harnesses.catalog(MemoHarness::opencode);
}

const CodexInstallState& SettingsView::selectedHarnessInstallState() const {
    return m_harnesses.install(m_harnesses.selectedHarness()).state();
}

bool SettingsView::selectedHarnessIsInstalling() const {
    return selectedHarnessInstallState().kind() == CodexInstallState::Case::installing;
}

bool SettingsView::selectedHarnessInstallStateKeepsVisible() const {
    const auto kind = selectedHarnessInstallState().kind();
    return kind == CodexInstallState::Case::installing || kind == CodexInstallState::Case::failed;
}

bool SettingsView::shouldShowSelectedHarnessInstallCard() const {
    const auto action = m_harnesses.selectedReadinessItem().action;
    const bool readinessAsks = action == RuntimeReadinessAction::installCodexCLI ||
                               action == RuntimeReadinessAction::installOpenCodeCLI;
    return readinessAsks || selectedHarnessInstallStateKeepsVisible();
}

QString SettingsView::selectedHarnessInstallDetail() const {
    return MemoHarnessInstallGuideView::statusDetail(m_harnesses, m_harnesses.selectedHarness());
}

QString SettingsView::selectedHarnessInstallButtonTitle() const {
    return MemoHarnessInstallGuideView::installButtonTitle(m_harnesses, m_harnesses.selectedHarness());
}

void SettingsView::updateInstallCard() {
    const bool shows = shouldShowSelectedHarnessInstallCard();
    const MemoHarness harness = m_harnesses.selectedHarness();
    if (!shows || (m_installCard && m_installCard->harness() != harness)) {
        // A card for the other tool never carries over: its click would install the wrong one.
        clearLayout(*m_installCardHost);
        m_installCard = nullptr;
    }
    m_installCardHost->setVisible(shows);
    if (!shows) {
        return;
    }
    if (m_installCard) {
        m_installCard->setDetail(selectedHarnessInstallDetail());
        m_installCard->setButtonTitle(selectedHarnessInstallButtonTitle());
        m_installCard->setInstalling(selectedHarnessIsInstalling());
        return;
    }
    m_installCard = new MemoHarnessInstallStatusCard(
        harness, selectedHarnessInstallDetail(), selectedHarnessInstallButtonTitle(),
        selectedHarnessIsInstalling(),
        [this, harness] {
            // The box belongs in this window, whatever else shows.
            MemoHarnessInstallConfirmationPresenter::of(m_harnesses).noteRaisedFrom(this);
            m_harnesses.installHarness(harness);
        },
        m_language);
    m_installCard->setObjectName(QStringLiteral("memoHarnessInstallStatusCard"));
    m_installCardHost->layout()->addWidget(m_installCard);
}

QString SettingsView::selectedCodexModelName() const {
    const QString& selected = codex().selectedModelID();
    for (const CodexModelOption& option : codex().options()) {
        if (QString::fromStdString(option.slug) == selected) {
            return QString::fromStdString(option.displayName);
        }
    }
    return selected;
}

QString SettingsView::codexModelStatusText() const {
    if (codex().isLoading()) {
        return loadingModelsText(m_language);
    }
    if (codex().errorMessage()) {
        return AppLocalization::codexModelsErrorMessage(selectedCodexModelName(), m_language);
    }
    if (!codex().options().empty()) {
        return codex().selectedModelID();
    }
    return AppLocalization::codexModelsEmptyMessage(selectedCodexModelName(), m_language);
}

QString SettingsView::openCodeModelStatusText() const {
    if (openCode().isLoading()) {
        return loadingModelsText(m_language);
    }
    if (openCode().errorMessage()) {
        return AppLocalization::openCodeModelsErrorMessage(openCode().selectedModelName(), m_language);
    }
    if (!openCode().options().empty()) {
        return openCode().selectedModelID();
    }
    return AppLocalization::openCodeModelsEmptyMessage(openCode().selectedModelName(), m_language);
}

void SettingsView::updateCodexPicker() {
    const bool loading = codex().isLoading();
    m_codexField->setLabel(loading ? loadingModelsText(m_language) : selectedCodexModelName());
    m_codexField->setLoading(loading);
    m_codexCaption->setText(codexModelStatusText());
    m_codexCaption->setColour(codex().errorMessage() ? AppTheme::warning : AppTheme::textMuted);
    populateCodexMenu();
}

void SettingsView::updateOpenCodePicker() {
    const bool loading = openCode().isLoading();
    m_openCodeField->setLabel(loading ? loadingModelsText(m_language) : openCode().selectedModelName());
    m_openCodeField->setLoading(loading);
    m_openCodeCaption->setText(openCodeModelStatusText());
    m_openCodeCaption->setColour(openCode().errorMessage() ? AppTheme::warning : AppTheme::textMuted);
    populateOpenCodeMenu();
}

void SettingsView::populateCodexMenu() {
    QMenu& menu = *m_codexField->itemMenu();
    resetMenu(menu);
    const QPointer<HarnessCatalog> catalog(&codex());
    if (codex().options().empty()) {
        QAction* status = menu.addAction(actionText(codexModelStatusText()));
        status->setObjectName(QStringLiteral("modelStatus"));
        status->setEnabled(false);
    } else {
        auto* group = new QActionGroup(&menu);
        group->setExclusive(true);
        for (const CodexModelOption& option : codex().options()) {
            const QString slug = QString::fromStdString(option.slug);
            QAction* action = menu.addAction(actionText(QString::fromStdString(option.displayName)));
            action->setData(slug);
            action->setCheckable(true);
            action->setChecked(slug == codex().selectedModelID());
            group->addAction(action);
            connect(action, &QAction::triggered, &menu, [catalog, slug] {
                if (catalog) {
                    catalog->setSelectedModelID(slug);
                }
            });
        }
        menu.addSeparator();
    }
    QAction* refresh = menu.addAction(menuSymbol(QStringLiteral("arrow.clockwise"), *this),
                                      AppLocalization::value(AppText::refreshModels, m_language));
    refresh->setObjectName(QStringLiteral("refreshModels"));
    refresh->setEnabled(!codex().isLoading());
    connect(refresh, &QAction::triggered, &menu, [catalog] {
        if (catalog) {
            catalog->load();
        }
    });
}

void SettingsView::populateOpenCodeMenu() {
    QMenu& menu = *m_openCodeField->itemMenu();
    resetMenu(menu);
    const QPointer<HarnessCatalog> catalog(&openCode());
    if (openCode().options().empty()) {
        QAction* status = menu.addAction(actionText(openCodeModelStatusText()));
        status->setObjectName(QStringLiteral("modelStatus"));
        status->setEnabled(false);
    } else {
        for (const OpenCodeModelProviderSection& section :
             OpenCodeModelProviderSection::sections(openCode().options())) {
            QMenu* submenu = menu.addMenu(actionText(section.title));
            submenu->menuAction()->setData(section.id);
            for (const CodexModelOption& option : section.options) {
                const QString slug = QString::fromStdString(option.slug);
                QAction* action =
                    submenu->addAction(actionText(OpenCodeModelProviderSection::itemLabel(option)));
                action->setData(slug);
                // The mark sits on the exact choice only.
                if (slug == openCode().selectedModelID()) {
                    action->setCheckable(true);
                    action->setChecked(true);
                }
                connect(action, &QAction::triggered, &menu, [catalog, slug] {
                    if (catalog) {
                        catalog->setSelectedModelID(slug);
                    }
                });
            }
        }
        menu.addSeparator();
    }
    QAction* refresh = menu.addAction(menuSymbol(QStringLiteral("arrow.clockwise"), *this),
                                      AppLocalization::value(AppText::refreshOpenCodeModels, m_language));
    refresh->setObjectName(QStringLiteral("refreshModels"));
    refresh->setEnabled(!openCode().isLoading());
    connect(refresh, &QAction::triggered, &menu, [catalog] {
        if (catalog) {
            catalog->load();
        }
    });
}

// MARK: - Permissions, storage, startup, taskbar, software update

SettingsSection* SettingsView::buildPermissionsSection() {
    auto* section = new SettingsSection(AppLocalization::value(AppText::permissions, m_language),
                                        QStringLiteral("lock.shield"));
    section->setObjectName(QStringLiteral("permissionsSection"));
    m_permissionRowsHost = new QWidget;
    auto* rows = new QVBoxLayout(m_permissionRowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    section->contentLayout()->addWidget(m_permissionRowsHost);
    auto* refresh = secondaryButton(AppLocalization::value(AppText::refreshPermissionsAndInputs, m_language),
                                    QStringLiteral("arrow.clockwise"));
    refresh->setObjectName(QStringLiteral("refreshPermissionsAndInputs"));
    connect(refresh, &QAbstractButton::clicked, this, [this] { m_readiness.refreshFromSoundServer(); });
    section->contentLayout()->addWidget(refresh);
    return section;
}

void SettingsView::updatePermissions() {
    clearLayout(*m_permissionRowsHost);
    const CapturePermissionState& permissions = m_readiness.capturePermissions();
    struct Entry {
        AppText title;
        const char* symbol;
        CapturePermissionValue value;
        bool microphone;
    };
    const std::array entries{
        Entry{AppText::microphone, "mic", permissions.microphone, true},
        Entry{AppText::screenRecording, "rectangle.on.rectangle", permissions.screenRecording, false},
    };
    for (const Entry& entry : entries) {
        auto* row = new QWidget;
        row->setObjectName(entry.microphone ? QStringLiteral("microphonePermission")
                                            : QStringLiteral("screenRecordingPermission"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ThemedLabel(AppLocalization::value(entry.title, m_language), TextStyle::callout,
                                          AppTheme::textSecondary, QFont::Medium),
                          1);
        if (entry.value == CapturePermissionValue::restricted) {
            // Without a sound server there is nothing to grant: the row says so and offers nothing.
            auto* status = new ThemedLabel(AppLocalization::value(AppText::restricted, m_language),
                                           TextStyle::callout, AppTheme::textMuted);
            status->setObjectName(QStringLiteral("noSoundServer"));
            layout->addWidget(status);
            m_permissionRowsHost->layout()->addWidget(row);
            continue;
        }
        const bool authorized = entry.value == CapturePermissionValue::authorized;
        auto* button = new GlassButton(
            AppLocalization::value(authorized ? AppText::allowed : AppText::grant, m_language),
            GlassButtonStyle{AppTheme::accent, GlassButtonStyle::Prominence::secondary});
        button->setEnabled(!authorized);
        const bool microphone = entry.microphone;
        connect(button, &QAbstractButton::clicked, this, [this, microphone] {
            if (microphone) {
                m_readiness.requestMicrophoneAccess(std::nullopt);
            } else {
                m_readiness.requestScreenRecordingAccess(std::nullopt);
            }
        });
        layout->addWidget(button);
        m_permissionRowsHost->layout()->addWidget(row);
    }
}

SettingsSection* SettingsView::buildStorageSection() {
    auto* section =
        new SettingsSection(AppLocalization::value(AppText::storage, m_language), QStringLiteral("folder"));
    section->setObjectName(QStringLiteral("storageSection"));
    auto* reveal = secondaryButton(AppLocalization::value(AppText::revealLocalStorage, m_language),
                                   QStringLiteral("arrow.up.forward.square"));
    reveal->setObjectName(QStringLiteral("revealLocalStorage"));
    connect(reveal, &QAbstractButton::clicked, this, [this] { m_library.revealLocalStorage(); });
    section->contentLayout()->addWidget(reveal);
    return section;
}

SettingsSection* SettingsView::buildStartupSection() {
    auto* section = new SettingsSection(AppLocalization::value(AppText::startup, m_language),
                                        QStringLiteral("desktopcomputer"));
    section->setObjectName(QStringLiteral("startupSection"));
    m_startAtLoginRow =
        new SettingsToggleRow(AppLocalization::value(AppText::startAtLogin, m_language),
                              AppLocalization::value(AppText::startAtLoginDescription, m_language));
    m_startAtLoginRow->setObjectName(QStringLiteral("startAtLogin"));
    // Only the user's own click acts; the window's own writes go through setChecked.
    connect(m_startAtLoginRow->toggle(), &QAbstractButton::clicked, this, &SettingsView::startAtLoginClicked);
    section->contentLayout()->addWidget(m_startAtLoginRow);
    return section;
}

SettingsSection* SettingsView::buildTaskbarSection() {
    auto* section =
        new SettingsSection(AppLocalization::value(AppText::hideDockIcon, m_language), QStringLiteral("app"));
    section->setObjectName(QStringLiteral("taskbarSection"));
    m_taskbarRow =
        new SettingsToggleRow(AppLocalization::value(AppText::hideDockIcon, m_language),
                              AppLocalization::value(AppText::hideDockIconDescription, m_language));
    m_taskbarRow->setObjectName(QStringLiteral("hideDockIcon"));
    connect(m_taskbarRow->toggle(), &QAbstractButton::clicked, this, &SettingsView::hideDockIconClicked);
    section->contentLayout()->addWidget(m_taskbarRow);
    return section;
}

void SettingsView::updateTaskbar() {
    const bool canAct = m_dockIconPolicy != nullptr && m_dockIconPolicy->canHide();
    m_taskbarRow->setUnavailableReason(canAct ? QString()
                                              : DockIconPolicy::hidingUnavailableReason(m_language));
    // A choice that cannot take effect shows off.
    m_taskbarRow->toggle()->setChecked(canAct && hideDockIcon());
}

QString SettingsView::softwareUpdateTitle(AppLanguage language) {
    return AppLocalization::value(AppText::softwareUpdate, language);
}

QString SettingsView::installedAppVersionText(const std::optional<std::string>& version,
                                              AppLanguage language) {
    const std::string value =
        version ? *version : std::string(TextCatalog::text(AppText::versionUnavailable, language));
    return QString::fromStdString(
        TextCatalog::phrase(AppPhrase::installedVersion, language, {{"version", value}}));
}

QString SettingsView::installedAppVersionText() const {
    return installedAppVersionText(AppBundle::main().shortVersion, m_language);
}

SettingsSection* SettingsView::buildSoftwareUpdateSection() {
    auto* section =
        new SettingsSection(softwareUpdateTitle(m_language), QStringLiteral("arrow.triangle.2.circlepath"));
    section->setObjectName(QStringLiteral("softwareUpdateSection"));
    m_versionLabel = new ThemedLabel(installedAppVersionText(), TextStyle::caption, AppTheme::textMuted);
    m_versionLabel->setObjectName(QStringLiteral("installedVersion"));
    m_versionLabel->setWordWrap(true);
    section->contentLayout()->addWidget(m_versionLabel);
    m_updateButton = new SoftwareUpdateButton(AppLocalization::value(AppText::checkForUpdates, m_language));
    m_updateButton->setObjectName(QStringLiteral("checkForUpdates"));
    m_updateButton->setSymbol(QStringLiteral("arrow.down.circle"));
    m_updateButton->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_updateButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_updateButton, &QAbstractButton::clicked, this, [this] {
        // The updater may have changed its mind since the button was last enabled.
        if (m_autoUpdateManager.canCheckNow()) {
            m_autoUpdateManager.checkForUpdates();
        }
    });
    section->contentLayout()->addWidget(m_updateButton);
    return section;
}

void SettingsView::updateSoftwareUpdate() {
    m_updateButton->setEnabled(m_autoUpdateManager.canCheckNow());
}

// MARK: - Runtime readiness

QString SettingsView::runtimeReadinessTitle(AppLanguage language) {
    return AppLocalization::value(AppText::runtimeReadiness, language);
}

SettingsSection* SettingsView::buildRuntimeReadinessSection() {
    m_readinessSection =
        new SettingsSection(runtimeReadinessTitle(m_language), QStringLiteral("checklist.checked"));
    m_readinessSection->setObjectName(QStringLiteral("runtimeReadinessSection"));
    QVBoxLayout* content = m_readinessSection->contentLayout();
    content->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* description =
        new ThemedLabel(AppLocalization::value(AppText::runtimeReadinessDescription, m_language),
                        TextStyle::caption, AppTheme::textMuted);
    description->setWordWrap(true);
    header->addWidget(description, 1);
    header->addSpacing(8);
    m_readinessSpinner = new Spinner(14);
    m_readinessSpinner->setObjectName(QStringLiteral("readinessSpinner"));
    header->addWidget(m_readinessSpinner, 0, Qt::AlignVCenter);
    auto* refresh = new GlassButton(
        QString(), GlassButtonStyle{AppTheme::accent, GlassButtonStyle::Prominence::secondary});
    refresh->setObjectName(QStringLiteral("refreshReadiness"));
    refresh->setSymbol(QStringLiteral("arrow.clockwise"));
    refresh->setToolTip(AppLocalization::value(AppText::refresh, m_language));
    refresh->setAccessibleName(AppLocalization::value(AppText::refresh, m_language));
    connect(refresh, &QAbstractButton::clicked, this, [this] { m_readiness.refreshRuntimeReadiness(); });
    header->addWidget(refresh, 0, Qt::AlignVCenter);
    content->addLayout(header);
    m_readinessRowsHost = new QWidget;
    auto* rows = new QVBoxLayout(m_readinessRowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    content->addWidget(m_readinessRowsHost);

    auto* opacity = new QGraphicsOpacityEffect(m_readinessSection);
    opacity->setOpacity(1);
    m_readinessSection->setGraphicsEffect(opacity);
    m_readinessPresence = new SpringValue(
        0,
        [this, opacity] {
            const double presence = std::clamp(m_readinessPresence->value(), 0.0, 1.0);
            opacity->setOpacity(presence);
            // Rises from below as it fades in.
            m_readinessSection->setContentsMargins(0, static_cast<int>((1 - presence) * 24), 0, 0);
        },
        this);
    m_readinessSection->hide();
    return m_readinessSection;
}

std::vector<RuntimeReadinessRow*> SettingsView::runtimeReadinessRows() const {
    std::vector<RuntimeReadinessRow*> rows;
    for (auto* row :
         m_readinessRowsHost->findChildren<RuntimeReadinessRow*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (row->objectName() != QLatin1String("retired")) {
            rows.push_back(row);
        }
    }
    return rows;
}

void SettingsView::updateRuntimeReadiness() {
    if (!m_showsRuntimeReadiness) {
        return;
    }
    const RuntimeReadinessSnapshot& snapshot = m_readiness.runtimeReadiness();
    m_readinessSpinner->setVisible(snapshot.isRefreshing);
    clearLayout(*m_readinessRowsHost);
    auto* rows = static_cast<QVBoxLayout*>(m_readinessRowsHost->layout());
    const QPointer<AppHarnesses> harnesses(&m_harnesses);
    const auto handler = [this, harnesses](RuntimeReadinessAction action) {
        if (!harnesses) {
            return;
        }
        // An install asked for here shows its confirmation over this window.
        if (action == RuntimeReadinessAction::installCodexCLI ||
            action == RuntimeReadinessAction::installOpenCodeCLI) {
            MemoHarnessInstallConfirmationPresenter::of(*harnesses).noteRaisedFrom(this);
        }
        harnesses->performReadinessAction(action);
    };
    rows->addWidget(new RuntimeReadinessRow(snapshot.codex, handler, m_readinessRowsHost));
    rows->addWidget(new RuntimeReadinessRow(snapshot.openCode, handler, m_readinessRowsHost));
    auto* divider = new SettingsDivider(m_readinessRowsHost);
    divider->setObjectName(QStringLiteral("readinessDivider"));
    rows->addWidget(divider);
    for (const RuntimeReadinessItem& item : snapshot.recording) {
        rows->addWidget(new RuntimeReadinessRow(item, handler, m_readinessRowsHost));
    }
}

bool SettingsView::focusNextPrevChild(bool next) {
    // Tab follows the window's reading order, also through rows and panes built after the rest.
    return ReadingOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
}

} // namespace vz
