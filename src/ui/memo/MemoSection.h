#pragma once

#include "ui/memo/MemoSectionFrame.h"

#include <QStringList>

namespace vz {

// A titled list of texts (the summary, the details); empty items are left out, items of only
// spaces show as blank lines. Items are shown by position, so a repeated item shows each time.
class MemoSection : public MemoSectionFrame {
    Q_OBJECT

public:
    MemoSection(const QString& title, const QStringList& items, QWidget* parent = nullptr);

    // The texts shown, in order.
    QStringList shownItems() const;
};

} // namespace vz
