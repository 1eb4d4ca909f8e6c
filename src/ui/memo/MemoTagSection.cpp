#include "ui/memo/MemoTagSection.h"

#include "ui/memo/FlowLayout.h"

#include <QVBoxLayout>

namespace vz {

MemoTagSection::MemoTagSection(const QString& title, const QStringList& tags, QWidget* parent)
    : MemoSectionFrame(title, parent), m_grid(new FlowLayout(tags, this)) {
    m_grid->setAccessibleName(title);
    contentLayout()->addWidget(m_grid);
    // Without tags only the title and the rule show.
    m_grid->setVisible(!m_grid->items().isEmpty());
}

} // namespace vz
