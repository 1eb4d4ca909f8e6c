#pragma once

#include "core/records/MemoHarness.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

class QMessageBox;

namespace vz {

class AppHarnesses;

// Shows the confirmation of an agent tool's install while the install's flag for it is raised,
// as a box modal to one window, and lowers only that flag when the box goes away. One presenter
// serves every view of the harnesses, so a flag raised while the install guide and Settings both
// show gives one box: in the window whose control raised it (the view says so before it asks for
// the install), else in the install guide's window, else in the main window.
//
// The message names the command the install will run; the box waits for it to be known.
//
// Usage: a view that can raise the flags calls attach() once with its own widget, and
// noteRaisedFrom(itself) before harnesses.installHarness(...) or an install's request().
// Hosts that are deleted drop out by themselves.
class MemoHarnessInstallConfirmationPresenter : public QObject {
    Q_OBJECT

public:
    enum class HostRole {
        // The main window's install guide: its Codex box confirms with a plain "Install".
        installGuide,
        // Any other window (Settings): the confirm button names the tool.
        other,
    };

    // The presenter of `harnesses`, made on first use; it lives as long as they do.
    static MemoHarnessInstallConfirmationPresenter& of(AppHarnesses& harnesses);

    void attach(QWidget* host, HostRole role);
    void noteRaisedFrom(QWidget* host);
    // Where a box goes when no attached view can take it.
    void setMainWindow(QWidget* window);

    // The box shown for `harness`; none while it is not shown.
    QMessageBox* box(MemoHarness harness) const;

    ~MemoHarnessInstallConfirmationPresenter() override;

private:
    struct Host {
        QPointer<QWidget> widget;
        HostRole role;
    };
    struct Presented {
        QPointer<QMessageBox> box;
        bool confirming = false;
    };

    explicit MemoHarnessInstallConfirmationPresenter(AppHarnesses& harnesses);

    void scheduleFollow();
    void follow();
    void followHarness(MemoHarness harness);
    void show(MemoHarness harness, const QString& command);
    void finished(MemoHarness harness, bool confirmed);
    bool flag(MemoHarness harness) const;
    void lowerFlag(MemoHarness harness);
    const Host* chooseHost() const;
    Presented& presented(MemoHarness harness);
    const Presented& presented(MemoHarness harness) const;

    AppHarnesses& m_harnesses;
    std::vector<Host> m_hosts;
    QPointer<QWidget> m_raisedFrom;
    QPointer<QWidget> m_mainWindow;
    Presented m_codex;
    Presented m_openCode;
    bool m_followScheduled = false;
    bool m_dying = false;
};

} // namespace vz
