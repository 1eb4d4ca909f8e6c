#pragma once

#include "app/readiness/RuntimeReadinessItem.h"
#include "core/theme/AppThemeToken.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vz {

class GlassButton;
class Spinner;
class SymbolView;
class ThemedLabel;

// One entry of the readiness list: a status symbol (a spinner while checking), the title, a
// detail the user can select and copy (at most three lines) and, where the entry offers a remedy,
// its button.
class RuntimeReadinessRow : public QWidget {
    Q_OBJECT

public:
    using ActionHandler = std::function<void(RuntimeReadinessAction)>;

    RuntimeReadinessRow(RuntimeReadinessItem item, ActionHandler actionHandler, QWidget* parent = nullptr);

    const RuntimeReadinessItem& item() const { return m_item; }
    // The status symbol, or empty while the spinner shows.
    QString statusSymbol() const;
    // The symbol's colour token; none while the spinner shows.
    std::optional<AppThemeToken> statusColour() const;
    bool showsSpinner() const { return m_spinner != nullptr; }
    GlassButton* actionButton() const { return m_button; }
    ThemedLabel* detailLabel() const { return m_detail; }

    static constexpr int kDetailLines = 3;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RuntimeReadinessItem m_item;
    ActionHandler m_actionHandler;
    SymbolView* m_symbol = nullptr;
    Spinner* m_spinner = nullptr;
    ThemedLabel* m_detail = nullptr;
    GlassButton* m_button = nullptr;
};

} // namespace vz
