#pragma once

#include "ui/memo/MemoSectionFrame.h"

#include <QStringList>

namespace vz {

// A titled list of decisions, action items or questions, each behind a circle marker (a marker
// only: nothing can be ticked). Empty items are left out; a repeated item shows each time.
class MemoCheckSection : public MemoSectionFrame {
    Q_OBJECT

public:
    MemoCheckSection(const QString& title, const QStringList& items, QWidget* parent = nullptr);

    QStringList shownItems() const;
};

} // namespace vz
