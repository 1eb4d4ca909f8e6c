#pragma once

#include "core/records/MemoHarness.h"
#include "core/text/AppLanguage.h"

#include <QWidget>

class QLabel;

namespace vz {

// The last line under a memo: which harness wrote it on the left, "Local" and a check mark on
// the right, small and muted.
class FooterLine : public QWidget {
    Q_OBJECT

public:
    FooterLine(MemoHarness harness, AppLanguage language, QWidget* parent = nullptr);

    QString generatedByText() const;
    QString localText() const;

private:
    void applyColors();

    QLabel* m_generatedBy;
    QLabel* m_local;
    QLabel* m_check;
};

} // namespace vz
