#pragma once

#include "ui/setup/SetupGuideCard.h"

#include <QPointer>

namespace vz {

class AppReadiness;
class GlassButton;
class PermissionCardSlot;
class PermissionStatusCard;
class SquareIconButton;

// The inline guide that asks for the two recording accesses: one status card per access (side by
// side while both fit at their natural width, else stacked), a close and a refresh button, the
// place where the permission card shows inside our window when it cannot float beside the sound
// settings, and the highlight bar while recording is still impossible and motion is allowed.
//
// A screen reader hears it as it appears, by its title: the title and what it asks for, once each
// (see GuideTitle). Its close button gives the keyboard back to the control that had it when the
// guide was made (the record button whose press brought the guide up), or else to the nearest control
// after the guide in reading order.
//
// Children by object name: "closeButton", "refreshButton", "microphoneCard", "systemAudioCard",
// "permissionCards" (their holder), "permissionCardSlot", plus those of SetupGuideCard.
class PermissionGuideView : public SetupGuideCard {
    Q_OBJECT

public:
    PermissionGuideView(AppReadiness& readiness, QWidget* parent = nullptr);

    static constexpr int kCardSpacing = 10;

    PermissionStatusCard* microphoneCard() const { return m_microphoneCard; }
    PermissionStatusCard* systemAudioCard() const { return m_systemAudioCard; }
    // Whether the cards stand side by side at the holder's current width.
    bool cardsSideBySide() const;

private:
    void followPermissions();
    void followShimmer();
    void dismiss();
    // The nearest tab stop outside the guide in reading order: after it, else before it.
    QWidget* nearestOutside() const;

    AppReadiness& m_readiness;
    PermissionStatusCard* m_microphoneCard;
    PermissionStatusCard* m_systemAudioCard;
    QWidget* m_cards;
    QPointer<QWidget> m_opener;
};

} // namespace vz
