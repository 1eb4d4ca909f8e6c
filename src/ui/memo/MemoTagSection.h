#pragma once

#include "ui/memo/MemoSectionFrame.h"

#include <QStringList>

namespace vz {

class FlowLayout;

// The memo's tags (or topics) as chips under a title.
class MemoTagSection : public MemoSectionFrame {
    Q_OBJECT

public:
    MemoTagSection(const QString& title, const QStringList& tags, QWidget* parent = nullptr);

    FlowLayout* grid() const { return m_grid; }

private:
    FlowLayout* m_grid;
};

} // namespace vz
