// Paints a 640 × 132 glass panel with its radius-18 shadow many times two ways: ours (the shadow
// blurred once and then copied from the cache) and the reference (the same panel without shadow
// under QGraphicsDropShadowEffect, which blurs at every paint). Prints microseconds per paint.

#include "ui/controls/GlassPanel.h"
#include "ui/theme/ShadowCache.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "core/theme/AppTheme.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 7;
constexpr int kPaintsPerRound = 60;

// A panel without its own shadow, for the effect to shadow.
class BarePanel : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF body = QRectF(rect()).adjusted(27, 16, -27, -38);
        shape.addRoundedRect(body, 22, 22);
        painter.fillPath(shape, vz::Theme::instance().color(vz::AppTheme::panel));
        painter.setPen(QPen(vz::Theme::instance().color(vz::AppTheme::strokeLight), 1));
        painter.drawPath(shape);
    }
};

double medianMicroseconds(QWidget& widget) {
    QImage target(widget.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kPaintsPerRound; ++i) {
            target.fill(Qt::transparent);
            widget.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        rounds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0 / kPaintsPerRound);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vz::GlassPanel ours(22, 18);
    ours.resize(ours.sizeForPanel({640, 132}));

    BarePanel reference;
    reference.resize(ours.size());
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setBlurRadius(18 * 2);
    effect->setOffset(0, 18 * 0.62);
    effect->setColor(vz::Theme::instance().color(vz::AppTheme::ambientShadow));
    reference.setGraphicsEffect(effect);

    // Warm both (the first paint of ours fills the cache).
    medianMicroseconds(ours);
    medianMicroseconds(reference);
    const double oursMicroseconds = medianMicroseconds(ours);
    const double referenceMicroseconds = medianMicroseconds(reference);
    const double ratio = oursMicroseconds / referenceMicroseconds;
    std::printf("BENCH ui_glass_panel_paint ours=%.1f ref=%.1f ratio=%.3f target=<=0.25 met=%s\n",
                oursMicroseconds, referenceMicroseconds, ratio, ratio <= 0.25 ? "yes" : "no");
    return 0;
}
