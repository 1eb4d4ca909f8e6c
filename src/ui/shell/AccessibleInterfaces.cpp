#include "ui/shell/AccessibleInterfaces.h"

#include "ui/controls/ApplicationAccessible.h"
#include "ui/controls/ChoiceButton.h"
#include "ui/controls/LineEditAccessible.h"
#include "ui/controls/MenuAccessible.h"
#include "ui/controls/MenuPicker.h"
#include "ui/controls/MenuPickerAccessible.h"
#include "ui/controls/ScrollAreaAccessible.h"
#include "ui/controls/StatusNotice.h"
#include "ui/controls/WindowAccessible.h"
#include "ui/memo/FlowLayout.h"
#include "ui/memo/MemoSegmentedControl.h"
#include "ui/recording/MicrophoneLevelMeter.h"
#include "ui/recording/MicrophonePicker.h"
#include "ui/recording/RecordingOrbButton.h"
#include "ui/recording/WaveformSeekStrip.h"
#include "ui/settings/SettingsCaptureModeRow.h"
#include "ui/settings/SettingsMenuField.h"
#include "ui/setup/GuideTitle.h"
#include "ui/shell/AccessibleEventRouter.h"
#include "ui/shell/SettingsWindow.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>

#include <array>

namespace vz {

namespace {

using MakeInterface = QAccessibleInterface* (*)(QWidget*);

struct Maker {
    const char* className;
    MakeInterface make;
};

template <typename Widget> Maker makerOf() {
    return {Widget::staticMetaObject.className(), &Widget::createAccessibleInterface};
}

QAccessibleInterface* menuPicker(QWidget* widget) {
    return new MenuPickerAccessible(static_cast<MenuPicker*>(widget));
}

QAccessibleInterface* scrollArea(QWidget* widget) {
    return new ScrollAreaAccessible(static_cast<QAbstractScrollArea*>(widget));
}

// An alert's buttons: the box hands the focus on to its default button, so Qt's interface, which asks
// the box whether it has the focus, says so too, and a screen reader hears two focused objects.
class ButtonBoxAccessible : public QAccessibleWidget {
public:
    explicit ButtonBoxAccessible(QWidget* box) : QAccessibleWidget(box, QAccessible::Grouping) {}

    QAccessible::State state() const override {
        QAccessible::State current = QAccessibleWidget::state();
        current.focused = QApplication::focusWidget() == widget();
        return current;
    }
};

QAccessibleInterface* buttonBox(QWidget* widget) {
    return new ButtonBoxAccessible(widget);
}

// A stack shows one of its pages at a time, which is all a screen reader needs of it: to Qt it is a
// layered pane, which a reader names on the way to every control inside.
QAccessibleInterface* stack(QWidget* widget) {
    return new QAccessibleWidget(widget, QAccessible::Grouping);
}

// Every single-line text field, but a spin box's own: Qt leaves that one out too, and a screen reader
// reads the spin box as the field.
QAccessibleInterface* lineEdit(QWidget* widget) {
    if (widget->objectName() == QLatin1String("qt_spinbox_lineedit")) {
        return nullptr;
    }
    return new LineEditAccessible(static_cast<QLineEdit*>(widget));
}

QAccessibleInterface* menu(QWidget* widget) {
    return new MenuAccessible(static_cast<QMenu*>(widget));
}

// The main window and Settings, each with the popup menus open over it (a top-level widget is a
// filler to Qt; Settings is a window of its own).
QAccessibleInterface* window(QWidget* widget) {
    return new WindowAccessible(widget);
}

// Qt asks with each class name of an object from the most derived down, and asks this factory
// before its own for each: a subclass of a class named here gets that class's interface, unless a
// class nearer to it has one of Qt's (an item view's, a text edit's).
QAccessibleInterface* programInterface(const QString& className, QObject* object) {
    // With the popup menus that open over no window of the program's.
    if (object != nullptr && object == QCoreApplication::instance()) {
        return new ApplicationAccessible;
    }
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    static const std::array makers{
        makerOf<ChoiceButton>(),
        makerOf<FlowLayout>(),
        makerOf<GuideTitle>(),
        makerOf<MemoSegmentedControl>(),
        makerOf<MicrophoneLevelMeter>(),
        makerOf<RecordingOrbButton>(),
        makerOf<SettingsCaptureModeRow>(),
        makerOf<StatusNotice>(),
        makerOf<WaveformSeekStrip>(),
        Maker{MicrophonePicker::staticMetaObject.className(), &menuPicker},
        Maker{SettingsMenuField::staticMetaObject.className(), &menuPicker},
        Maker{SettingsWindow::staticMetaObject.className(), &window},
        Maker{QMainWindow::staticMetaObject.className(), &window},
        Maker{QDialogButtonBox::staticMetaObject.className(), &buttonBox},
        Maker{QLineEdit::staticMetaObject.className(), &lineEdit},
        Maker{QMenu::staticMetaObject.className(), &menu},
        Maker{QStackedWidget::staticMetaObject.className(), &stack},
        Maker{QScrollArea::staticMetaObject.className(), &scrollArea},
        Maker{QAbstractScrollArea::staticMetaObject.className(), &scrollArea},
    };
    for (const Maker& maker : makers) {
        if (className == QLatin1String(maker.className)) {
            return maker.make(static_cast<QWidget*>(object));
        }
    }
    return nullptr;
}

} // namespace

void AccessibleInterfaces::install() {
    static const bool installed = (QAccessible::installFactory(&programInterface), true);
    (void)installed;
    AccessibleEventRouter::install();
}

} // namespace vz
