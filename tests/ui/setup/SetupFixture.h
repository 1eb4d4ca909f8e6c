#pragma once

#include "app/model/PermissionAssisting.h"
#include "support/GuiApp.h"
#include "support/WaitUntil.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <optional>
#include <vector>

namespace vz::test {

// Records what the readiness area asks of the permission assistant.
class RecordingPermissionAssistant final : public PermissionAssisting {
public:
    struct Request {
        Panel panel;
        std::optional<QRect> sourceFrame;
    };
    std::vector<Request> requests;
    int dismissals = 0;

    void present(Panel panel, std::optional<QRect> sourceFrame) override {
        requests.push_back({panel, sourceFrame});
    }
    void dismiss() override { ++dismissals; }
};

template <typename T = QWidget> T* child(const QObject& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}

inline QString labelText(const QObject& parent, const char* name) {
    auto* label = child<QLabel>(parent, name);
    return label ? label->text() : QStringLiteral("<none>");
}

inline QString buttonText(const QObject& parent, const char* name) {
    auto* button = child<QAbstractButton>(parent, name);
    return button ? button->text() : QStringLiteral("<none>");
}

} // namespace vz::test
