#pragma once

#include "core/base/IsoDateTime.h"
#include "core/text/AppLanguage.h"

#include <QWidget>

namespace vz {

class AppLibrary;
class AppRecording;
class SymbolView;
class ThemedLabel;

// The header's date: medium date and short time in the language's fixed locale.
QString formatHeaderDate(DateTime date, AppLanguage language);

// The selected recording's title, start and length at the top of the workspace; "New Recording",
// now and a zero length without a selection. The title takes at most two lines.
class WorkspaceHeader : public QWidget {
    Q_OBJECT
public:
    WorkspaceHeader(const AppLibrary& library, const AppRecording& recording, AppLanguage language,
                    QWidget* parent = nullptr);

    QString titleText() const;
    QString dateText() const;
    QString durationText() const;

    // Reads the selection again; the owner calls it when anything shown here may have changed.
    void refresh();

    // `text` cut at the tail so that it fills at most `lines` lines of `width` in `font`.
    static QString elidedToLines(const QString& text, const QFont& font, int width, int lines);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitTitle();

    QString m_titleText;
    SymbolView* m_pencil;
    const AppLibrary& m_library;
    const AppRecording& m_recording;
    const AppLanguage m_language;
    ThemedLabel* m_title;
    ThemedLabel* m_date;
    ThemedLabel* m_duration;
};

} // namespace vz
