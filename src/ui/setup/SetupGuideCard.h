#pragma once

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace vz {

class SetupShimmerBar;
class ThemedLabel;

// The frame both inline setup guides share: a rounded card with a header (a round accent badge
// with the guide's symbol, the title, the subtitle wrapped onto as many lines as it needs, and
// the guide's buttons on the right), the guide's own content below, and the highlight bar over
// the top edge.
//
// Children by object name: "title", "subtitle" (ThemedLabel), "shimmerBar" (SetupShimmerBar).
class SetupGuideCard : public QWidget {
    Q_OBJECT

public:
    SetupGuideCard(const QString& symbol, const QString& title, const QString& subtitle,
                   QWidget* parent = nullptr);

    void addHeaderButton(QWidget* button);
    QVBoxLayout* contentLayout() const { return m_layout; }
    SetupShimmerBar* shimmerBar() const { return m_shimmer; }
    // True from the first time the guide is shown on screen.
    bool hasAppeared() const { return m_appeared; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void appeared();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QHBoxLayout* m_header;
    SetupShimmerBar* m_shimmer;
    bool m_appeared = false;
};

} // namespace vz
