#pragma once

#include <QObject>

#include <functional>
#include <utility>

namespace vz {

// Whether a long action of the model runs, for the views that wait for it: the flag is read live
// from its source and `changed` follows the source's own notice. The model owns the flag; the
// views get this much of it and nothing else.
class BusyFlag : public QObject {
    Q_OBJECT
public:
    explicit BusyFlag(std::function<bool()> read, QObject* parent = nullptr);

    // A flag that reads `source.isBusy()` and follows its isBusyChanged signal.
    template <class Source> static BusyFlag* following(Source& source, QObject* parent) {
        auto* flag = new BusyFlag([&source] { return source.isBusy(); }, parent);
        QObject::connect(&source, &Source::isBusyChanged, flag, &BusyFlag::changed);
        return flag;
    }

    bool isBusy() const { return m_read(); }

signals:
    void changed();

private:
    std::function<bool()> m_read;
};

} // namespace vz
