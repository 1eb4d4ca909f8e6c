#pragma once

#include <QAccessible>
#include <QLatin1String>
#include <QObject>

namespace vz {

// Gives every widget of class `Widget` the accessible interface `Interface` (made from a
// `Widget*`), installed once per class the first time it is asked for. Qt asks the factory with
// each class name of an object from the most derived down, so a subclass of `Widget` gets it too
// unless a factory of its own answers first.
template <typename Widget, typename Interface> void installAccessibleInterface() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
            if (className == QLatin1String(Widget::staticMetaObject.className()) && object != nullptr &&
                object->isWidgetType()) {
                return new Interface(static_cast<Widget*>(object));
            }
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

} // namespace vz
