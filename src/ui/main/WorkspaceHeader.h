#pragma once

#include "core/base/IsoDateTime.h"
#include "core/text/AppLanguage.h"

#include <QWidget>

namespace vz {

class AppModel;
class ThemedLabel;

// The header's date: medium date and short time in the language's fixed locale.
QString formatHeaderDate(DateTime date, AppLanguage language);

// The selected recording's title, start and length at the top of the workspace; "New Recording",
// now and a zero length without a selection. The title takes at most two lines.
class WorkspaceHeader : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceHeader(AppModel& model, QWidget* parent = nullptr);

    QString titleText() const;
    QString dateText() const;
    QString durationText() const;

    // Reads the model again; the owner calls it when anything shown here may have changed.
    void refresh();

private:
    AppModel& m_model;
    ThemedLabel* m_title;
    ThemedLabel* m_date;
    ThemedLabel* m_duration;
};

} // namespace vz
