#pragma once

#include "core/records/MemoHarness.h"
#include "core/text/AppLanguage.h"
#include "ui/setup/HoverCardSurface.h"

#include <functional>

class QHBoxLayout;
class QLabel;

namespace vz {

class GlassButton;
class Spinner;
class SymbolView;
class ThemedLabel;

// The status of one agent tool with its install button: "Codex CLI" or "OpenCode CLI", what the
// tool is, one line of status (readiness detail, progress message or failure text; plain and
// selectable so it can be copied), and the install button or, while the install runs, a small
// spinner named by the progress message.
//
// Children by object name: "icon" (SymbolView), "title", "description" (ThemedLabel), "detail"
// (QLabel), "installButton" (GlassButton, while not installing) and "spinner" (Spinner, while
// installing).
class MemoHarnessInstallStatusCard : public HoverCardSurface {
    Q_OBJECT

public:
    MemoHarnessInstallStatusCard(MemoHarness harness, const QString& detail, const QString& buttonTitle,
                                 bool isInstalling, std::function<void()> action, AppLanguage language,
                                 QWidget* parent = nullptr);

    MemoHarness harness() const { return m_harness; }
    // The inputs change in place; the card is never rebuilt for them.
    void setDetail(const QString& detail);
    void setButtonTitle(const QString& buttonTitle);
    void setInstalling(bool isInstalling);
    void setAction(std::function<void()> action);

    QString detail() const;
    bool isInstalling() const { return m_isInstalling; }
    // The install button, none while installing.
    GlassButton* installButton() const { return m_button; }

private:
    void applyInstalling();

    MemoHarness m_harness;
    QString m_buttonTitle;
    bool m_isInstalling;
    std::function<void()> m_action;
    AppLanguage m_language;
    QHBoxLayout* m_layout;
    SymbolView* m_icon;
    QLabel* m_detail;
    GlassButton* m_button = nullptr;
    Spinner* m_spinner = nullptr;
};

} // namespace vz
