#pragma once

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace vz {

class GuideTitle;
class SetupShimmerBar;
class ThemedLabel;

// The frame both inline setup guides share: a rounded card with a header (a round accent badge
// with the guide's symbol, the title, the subtitle wrapped onto as many lines as it needs, and
// the guide's buttons on the right), the guide's own content below, and the highlight bar over
// the top edge. A screen reader comes upon a quiet guide as it reads on; an announced guide is told
// as it appears, by its title and subtitle (see GuideTitle).
//
// Children by object name: "title" (GuideTitle), "subtitle" (ThemedLabel), "shimmerBar"
// (SetupShimmerBar).
class SetupGuideCard : public QWidget {
    Q_OBJECT

public:
    enum class Arrival {
        quiet,
        announced,
    };

    SetupGuideCard(const QString& symbol, const QString& title, const QString& subtitle,
                   QWidget* parent = nullptr, Arrival arrival = Arrival::quiet);

    void setSubtitle(const QString& subtitle);
    void addHeaderButton(QWidget* button);
    QVBoxLayout* contentLayout() const { return m_layout; }
    SetupShimmerBar* shimmerBar() const { return m_shimmer; }
    // True from the first time the guide is shown on screen.
    bool hasAppeared() const { return m_appeared; }

    // At the width it was given, the height that width needs: columns that align their items to
    // the top size them by their hint, not by their height for width.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void appeared();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QHBoxLayout* m_header;
    GuideTitle* m_title;
    ThemedLabel* m_subtitle;
    SetupShimmerBar* m_shimmer;
    bool m_appeared = false;
};

} // namespace vz
