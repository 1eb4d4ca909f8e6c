#include "ScreenGallery.h"

#include "core/base/IsoDateTime.h"
#include "core/text/DateFormat.h"
#include "core/text/DurationFormat.h"
#include "core/theme/AppTheme.h"
#include "core/theme/SpeakerAccentPalette.h"
#include "ui/controls/DataText.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/GlassPanel.h"
#include "ui/controls/MenuButton.h"
#include "ui/controls/ShrinkToFitLabel.h"
#include "ui/controls/Spinner.h"
#include "ui/controls/SquareIconButton.h"
#include "ui/controls/Switch.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"
#include "ui/window/AppLiquidGlassBackground.h"
#include "ui/window/PaneSurface.h"
#include "ui/window/ThemedScrollArea.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vz::screens {

namespace {

// Interface texts of this page until the shared catalog provides them.
QString say(AppLanguage language, const char* english, const char* portuguese, const char* spanish) {
    switch (language) {
    case AppLanguage::english:
        return QString::fromUtf8(english);
    case AppLanguage::portugueseBrazil:
        return QString::fromUtf8(portuguese);
    case AppLanguage::spanish:
        return QString::fromUtf8(spanish);
    }
    return QString::fromUtf8(english);
}

struct FixtureSession {
    const char* title;
    const char* tags;
    const char* startedAt;
    double durationSeconds;
};

// The fixture library: fixed instants (shown in UTC), markup and ampersands in data.
constexpr FixtureSession kSessions[] = {
    {"<b>Q3</b> & plans", "finance & ops, <i>draft</i>", "2025-03-04T14:05:00Z", 3725.4},
    {"Weekly sync with R&D", "team", "2025-03-05T09:30:00Z", 59.9},
    {"Interview: Ana & João", "hiring", "2025-11-18T23:59:00Z", 360000},
};

QLabel* label(const QString& text, TextStyle style, const AppThemeToken& colour = AppTheme::textPrimary) {
    auto* result = new QLabel(text);
    result->setTextFormat(Qt::PlainText);
    result->setFont(textStyleFont(style));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, Theme::instance().color(colour));
    result->setPalette(palette);
    return result;
}

QWidget* heading(const QString& text) {
    return label(text, TextStyle::headline, AppTheme::textSecondary);
}

void hover(QWidget* widget) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(widget, &enter);
}

QWidget* glassButtons(AppLanguage language) {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    const QStringList states = {
        say(language, "Rest", "Repouso", "Reposo"), say(language, "Hover", "Foco", "Encima"),
        say(language, "Pressed", "Pressionado", "Pulsado"),
        say(language, "Disabled", "Desativado", "Desactivado"),
        say(language, "Hovered, disabled", "Foco, desativado", "Encima, desactivado")};
    for (int column = 0; column < states.size(); ++column) {
        grid->addWidget(label(states[column], TextStyle::caption, AppTheme::textMuted), 0, column + 1);
    }
    const struct {
        QString name;
        GlassButtonStyle style;
    } rows[] = {
        {say(language, "Primary", "Primário", "Primario"),
         {AppTheme::accent, GlassButtonStyle::Prominence::primary}},
        {say(language, "Secondary", "Secundário", "Secundario"),
         {AppTheme::accent, GlassButtonStyle::Prominence::secondary}},
        {say(language, "Record", "Gravar", "Grabar"),
         {AppTheme::record, GlassButtonStyle::Prominence::primary}},
    };
    int row = 1;
    for (const auto& entry : rows) {
        grid->addWidget(label(entry.name, TextStyle::caption, AppTheme::textMuted), row, 0);
        for (int column = 0; column < 5; ++column) {
            auto* button = new GlassButton(actionText(QString::fromUtf8(kSessions[0].title)), entry.style);
            if (column == 1 || column == 4) {
                hover(button);
            }
            if (column == 2) {
                button->setDown(true);
            }
            if (column >= 3) {
                button->setEnabled(false);
            }
            grid->addWidget(button, row, column + 1);
        }
        ++row;
    }
    return box;
}

QWidget* smallControls(AppLanguage language) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    const QStringList symbols = {"plus", "gearshape", "trash", "sidebar.left", "magnifyingglass"};
    for (int index = 0; index < symbols.size(); ++index) {
        auto* button = new SquareIconButton(symbols[index], symbols[index]);
        if (index == 1) {
            hover(button);
        }
        if (index == 2) {
            button->setDown(true);
        }
        if (index == 4) {
            button->setEnabled(false);
        }
        row->addWidget(button);
    }
    row->addSpacing(16);
    auto* off = new Switch;
    auto* on = new Switch;
    on->setChecked(true);
    auto* disabled = new Switch;
    disabled->setChecked(true);
    disabled->setEnabled(false);
    row->addWidget(off);
    row->addWidget(on);
    row->addWidget(disabled);
    row->addSpacing(16);
    row->addWidget(new Spinner(16));
    row->addWidget(new Spinner(24));
    row->addSpacing(16);
    auto* menu = new MenuButton;
    menu->setLabel(say(language, "Built-in Microphone & Line In", "Microfone embutido & entrada de linha",
                       "Micrófono integrado & entrada de línea"));
    menu->setItems({menu->text(), QStringLiteral("<b>USB</b> Headset")}, 0);
    row->addWidget(menu);
    row->addStretch();
    return box;
}

QWidget* panes(AppLanguage language) {
    auto* box = new QWidget;
    box->setMinimumHeight(170);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    const struct {
        const AppThemeToken* background;
        QString name;
    } kinds[] = {
        {&AppTheme::sidebarBackground, say(language, "Library", "Biblioteca", "Biblioteca")},
        {&AppTheme::workspaceBackground,
         say(language, "Workspace", "Área de trabalho", "Espacio de trabajo")},
        {&AppTheme::inspectorBackground, say(language, "Memo", "Memorando", "Memorándum")},
    };
    for (const auto& kind : kinds) {
        auto* pane = new QWidget;
        pane->setAutoFillBackground(true);
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Window, Theme::instance().color(*kind.background));
        pane->setPalette(palette);
        auto* column = new QVBoxLayout(pane);
        column->addWidget(label(kind.name, TextStyle::title3));
        if (kind.background == &AppTheme::sidebarBackground) {
            auto* scroll = new ThemedScrollArea(Qt::Vertical, true);
            auto* list = new QWidget;
            auto* rows = new QVBoxLayout(list);
            for (const auto& session : kSessions) {
                rows->addWidget(label(QString::fromUtf8(session.title), TextStyle::body));
                rows->addWidget(
                    label(QString::fromUtf8(session.tags), TextStyle::caption, AppTheme::textMuted));
            }
            scroll->setContent(list);
            column->addWidget(scroll);
        } else if (kind.background == &AppTheme::workspaceBackground) {
            auto* panel = new GlassPanel(22, 18);
            auto* inside = new QVBoxLayout(panel);
            auto* clock = label(QString::fromStdString(formatDuration(kSessions[0].durationSeconds)),
                                TextStyle::title2);
            clock->setFont(digitFont(clock->font()));
            inside->addWidget(clock);
            inside->addWidget(label(say(language, "Recording", "Gravando", "Grabando"), TextStyle::callout,
                                    AppTheme::textSecondary));
            column->addWidget(panel);
        } else {
            auto* title = new ShrinkToFitLabel(QString::fromUtf8(kSessions[2].title) + QStringLiteral(" — ") +
                                               QString::fromUtf8(kSessions[0].title));
            title->setFont(textStyleFont(TextStyle::headline));
            column->addWidget(title);
            column->addStretch();
        }
        paneSurface(pane);
        row->addWidget(pane, 1);
    }
    return box;
}

// Paints the palette as swatches over the window background, names in the current text colour.
class PaletteStrip : public QWidget {
public:
    PaletteStrip() { setMinimumHeight(120); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(textStyleFont(TextStyle::caption));
        const int columns = 8;
        const double width = (this->width() - 8.0 * (columns - 1)) / columns;
        for (std::size_t index = 0; index < AppTheme::all.size(); ++index) {
            const auto& entry = AppTheme::all[index];
            const double x = static_cast<double>(index % columns) * (width + 8);
            const double y = static_cast<double>(index / columns) * 40;
            const QRectF swatch(x, y, 22, 22);
            painter.setPen(QPen(Theme::instance().color(AppTheme::strokeLight), 1));
            painter.setBrush(Theme::instance().color(entry.token));
            painter.drawRoundedRect(swatch, 5, 5);
            painter.setPen(Theme::instance().color(AppTheme::textSecondary));
            painter.drawText(QRectF(x + 28, y, width - 28, 22), Qt::AlignVCenter | Qt::AlignLeft,
                             QString::fromUtf8(entry.name.data(), static_cast<int>(entry.name.size())));
        }
    }
};

class SymbolStrip : public QWidget {
public:
    SymbolStrip() { setMinimumHeight(64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QStringList names = Symbol::names();
        for (int index = 0; index < names.size(); ++index) {
            const double x = index * 26.0;
            Symbol::paint(painter, QRectF(x, 0, 20, 20), names[index],
                          Theme::instance().color(AppTheme::textPrimary));
            Symbol::paint(painter, QRectF(x + 2, 30, 16, 16), names[index],
                          Theme::instance().color(AppTheme::accent));
        }
    }
};

QWidget* formats(AppLanguage language) {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    for (const auto& session : kSessions) {
        const DateTime date = *IsoDateTime::parse(session.startedAt);
        grid->addWidget(label(QString::fromUtf8(session.title), TextStyle::body), row, 0);
        auto* duration = label(QString::fromStdString(formatDuration(session.durationSeconds)),
                               TextStyle::body, AppTheme::textSecondary);
        duration->setFont(digitFont(duration->font()));
        grid->addWidget(duration, row, 1);
        grid->addWidget(label(QString::fromStdString(formatShortDate(date, language)), TextStyle::body,
                              AppTheme::textSecondary),
                        row, 2);
        grid->addWidget(label(QString::fromStdString(formatDate(date, language, DateFormatStyle::mediumStyle,
                                                                DateFormatStyle::shortStyle)),
                              TextStyle::body, AppTheme::textMuted),
                        row, 3);
        ++row;
    }
    // Speaker colours for seven speakers.
    auto* speakers = new QWidget;
    auto* line = new QHBoxLayout(speakers);
    line->setContentsMargins(0, 0, 0, 0);
    std::vector<std::string> labels;
    for (const char letter : std::string("ABCDEFG")) {
        labels.push_back(say(language, "Speaker ", "Falante ", "Hablante ").toStdString() + letter);
    }
    const auto accents = SpeakerAccentPalette::accentMap(labels);
    for (const auto& name : labels) {
        auto* speaker = new QLabel(QString::fromStdString(name));
        speaker->setTextFormat(Qt::PlainText);
        QPalette palette = speaker->palette();
        palette.setColor(QPalette::WindowText, Theme::toQColor(accents.at(name)));
        speaker->setPalette(palette);
        speaker->setFont(textStyleFont(TextStyle::headline));
        line->addWidget(speaker);
    }
    line->addStretch();
    grid->addWidget(speakers, row, 0, 1, 4);
    return box;
}

} // namespace

QWidget* buildGallery(AppLanguage language) {
    auto* root = new AppLiquidGlassBackground;
    root->setObjectName(QStringLiteral("gallery"));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    column->addWidget(
        label(say(language, "Controls and surfaces", "Controles e superfícies", "Controles y superficies"),
              TextStyle::title2));
    column->addWidget(heading(say(language, "Glass buttons", "Botões de vidro", "Botones de vidrio")));
    column->addWidget(glassButtons(language));
    column->addWidget(heading(say(language, "Icon buttons, switches, progress, menu",
                                  "Botões de ícone, chaves, progresso, menu",
                                  "Botones de icono, interruptores, progreso, menú")));
    column->addWidget(smallControls(language));
    column->addWidget(heading(say(language, "Panes", "Painéis", "Paneles")));
    column->addWidget(panes(language));
    column->addWidget(
        heading(say(language, "Durations and dates", "Durações e datas", "Duraciones y fechas")));
    column->addWidget(formats(language));
    column->addWidget(heading(say(language, "Symbols", "Símbolos", "Símbolos")));
    column->addWidget(new SymbolStrip);
    column->addWidget(heading(say(language, "Palette", "Paleta", "Paleta")));
    column->addWidget(new PaletteStrip);
    column->addStretch();
    return root;
}

} // namespace vz::screens
