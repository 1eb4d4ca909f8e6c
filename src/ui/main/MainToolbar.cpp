#include "ui/main/MainToolbar.h"

#include "app/model/AppLocalization.h"
#include "ui/controls/SquareIconButton.h"

#include <QHBoxLayout>

namespace vz {

namespace {

void label(SquareIconButton* button, const QString& text, const QString& help) {
    button->setAccessibleName(text);
    button->setToolTip(help);
}

} // namespace

MainToolbar::MainToolbar(AppLanguage language, QWidget* parent) : QWidget(parent), m_language(language) {
    setObjectName(QStringLiteral("mainToolbar"));
    m_libraryToggle = new SquareIconButton(QStringLiteral("sidebar.left"), QString(), this);
    m_libraryToggle->setObjectName(QStringLiteral("libraryToggle"));
    m_memoToggle = new SquareIconButton(QStringLiteral("sidebar.right"), QString(), this);
    m_memoToggle->setObjectName(QStringLiteral("memoToggle"));
    m_storage = new SquareIconButton(QStringLiteral("folder"), QString(), this);
    m_storage->setObjectName(QStringLiteral("storageButton"));
    label(m_storage, AppLocalization::value(AppText::storage, language),
          AppLocalization::value(AppText::revealLocalStorage, language));
    for (auto* button : {m_libraryToggle, m_memoToggle, m_storage}) {
        button->setFixedSize(kButtonSize, kButtonSize);
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    row->setSpacing(8);
    row->addWidget(m_libraryToggle);
    row->addStretch(1);
    row->addWidget(m_memoToggle);
    row->addWidget(m_storage);

    connect(m_libraryToggle, &QAbstractButton::clicked, this, &MainToolbar::libraryToggled);
    connect(m_memoToggle, &QAbstractButton::clicked, this, &MainToolbar::memoToggled);
    connect(m_storage, &QAbstractButton::clicked, this, &MainToolbar::storageRequested);
    setPaneVisibility(true, true);
}

void MainToolbar::setPaneVisibility(bool showsLibrary, bool showsMemo) {
    const QString library =
        AppLocalization::value(showsLibrary ? AppText::hideLibrary : AppText::showLibrary, m_language);
    label(m_libraryToggle, library, library);
    const QString memo =
        AppLocalization::value(showsMemo ? AppText::hideMemo : AppText::showMemo, m_language);
    label(m_memoToggle, memo, memo);
}

} // namespace vz
