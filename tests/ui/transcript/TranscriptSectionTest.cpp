/*
 * Checks how TranscriptSection shows the current transcript of an AppLibrary fixture. Each test
 * builds a TranscriptDocument with the helpers below, sets it on the library, creates a section
 * and then reads back the filtered segments, the row model, the placeholder cards or the header
 * layout. Searches go through setSearchText and are checked at once, with no event loop. Layout
 * checks first show the widget and then wait for the sizes to settle. The section reads the
 * fixture's library, so each view is created after its fixture and destroyed before it.
 */
#include "ui/transcript/TranscriptSection.h"

#include "app/model/AppLibrary.h"
#include "app/model/LibraryAlone.h"
#include "core/theme/SpeakerAccentPalette.h"
#include "support/GuiApp.h"
#include "ui/theme/TextStyle.h"
#include "ui/transcript/EmptyTranscriptView.h"
#include "ui/transcript/SearchTranscriptVisual.h"
#include "ui/transcript/TranscriptHeader.h"
#include "ui/transcript/TranscriptNoResultsView.h"
#include "ui/transcript/TranscriptRowModel.h"
#include "ui/transcript/TranscriptRowsView.h"
#include "ui/transcript/TranscriptSegmentRow.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Each call takes a fresh random id, so an id only identifies a segment within the document it was
// made for. The merge test relies on this when it compares a merged row's id with the library's
// first segment.
TranscriptSegment segment(double start, double end, std::string label, std::string text) {
    TranscriptSegment value;
    value.id = Uuid::generate();
    value.start = start;
    value.end = end;
    value.speakerLabel = std::move(label);
    value.text = std::move(text);
    return value;
}

// Only speakerCount is set in the diarization; no speaker timeline is built. The default of 2
// matches meeting().
TranscriptDocument document(std::vector<TranscriptSegment> segments, std::int64_t speakers = 2) {
    TranscriptDocument value;
    value.sessionID = Uuid::generate();
    value.segments = std::move(segments);
    value.diarization.speakerCount = speakers;
    return value;
}

// Speaker A and B taking turns; A's first two segments are 1 s apart and merge.
TranscriptDocument meeting() {
    // The five segments show as four rows: A's segment at 20 s stays on its own because B speaks
    // between it and A's earlier turn.
    return document({
        segment(0, 2, "Speaker A", "We start with the café budget."),
        segment(3, 5, "Speaker A", "Then hiring."),
        segment(6, 9, "Speaker B", "Sounds good."),
        segment(20, 24, "Speaker A", "The regex (.* stays literal."),
        segment(30, 33, "Speaker B", "Agreed, next week."),
    });
}

struct TranscriptSectionTest : ::testing::Test {
    // A GUI application has to exist before any widget in the test is constructed.
    void SetUp() override { test::guiApp(); }

    // The height of 800 stays fixed; only the width varies, and the header and row tests depend on
    // it. The caller owns the returned view and must release it before the fixture it was built
    // from.
    static std::unique_ptr<TranscriptSection> section(test::LibraryAlone& area, int width = 640) {
        auto view = std::make_unique<TranscriptSection>(*area.library, area.language);
        view->resize(width, 800);
        return view;
    }

    // Returns the text of each displayed row in order. After merging, this is the joined text
    // rather than the text of a single source segment.
    static std::vector<std::string> texts(const TranscriptSection& view) {
        std::vector<std::string> result;
        for (const TranscriptSegment& shown : view.filteredSegments()) {
            result.push_back(shown.text);
        }
        return result;
    }

    // Uses the default language. The language test builds its own fixture for each case instead.
    test::LibraryAlone fixture;
};

TEST_F(TranscriptSectionTest, MergesNeighbouringSegmentsOfOneSpeakerIntoOneRow) {
    AppLibrary* model = fixture.library.get();
    model->setCurrentTranscript(meeting());
    auto view = section(fixture);
    const auto shown = view->filteredSegments();
    // Five source segments, of which A's first two merge, give four rows.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].start, 0);
    // The merged row keeps the start time and the id of its first segment.
    EXPECT_EQ(shown[0].id, model->currentTranscript()->segments[0].id);
    // The texts of merged segments are joined with a single space.
    EXPECT_EQ(shown[0].text, "We start with the café budget. Then hiring.");
    EXPECT_EQ(view->rowModel().displayedCount(), 4);
    EXPECT_TRUE(view->rowsView()->isVisibleTo(view.get()));
}

TEST_F(TranscriptSectionTest, SearchMatchesTextOrLabelIgnoringCaseButNotAccents) {
    AppLibrary* model = fixture.library.get();
    model->setCurrentTranscript(meeting());
    auto view = section(fixture);
    struct Case {
        QString search;
        std::vector<std::string> texts;
    };
    const std::vector<std::string> all = {"We start with the café budget. Then hiring.", "Sounds good.",
                                          "The regex (.* stays literal.", "Agreed, next week."};
    // The cases cover these rules: a label matches regardless of case; a plain "cafe" does not
    // match "café"; regex characters are literal; a search of only whitespace filters nothing; and
    // surrounding spaces are trimmed before matching.
    const Case cases[] = {
        {"SPEAKER B", {"Sounds good.", "Agreed, next week."}},
        {"cafe", {}},
        {"CAFÉ", {"We start with the café budget. Then hiring."}},
        // A decomposed accent is the same letter.
        {QString::fromUtf8("CAFE\xCC\x81"), {"We start with the café budget. Then hiring."}},
        {"(.*", {"The regex (.* stays literal."}},
        {"  \n\t ", all},
        {"  good  ", {"Sounds good."}},
        {"", all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        view->setSearchText(c.search);
        EXPECT_EQ(texts(*view), c.texts);
        // In every case exactly one of the no-results card and the rows list is visible.
        EXPECT_EQ(view->findChild<TranscriptNoResultsView*>()->isVisibleTo(view.get()), c.texts.empty());
        EXPECT_EQ(view->rowsView()->isVisibleTo(view.get()), !c.texts.empty());
        // The empty card never shows while the transcript has segments, whatever the search.
        EXPECT_FALSE(view->findChild<EmptyTranscriptView*>()->isVisibleTo(view.get()));
    }
}

TEST_F(TranscriptSectionTest, PlaceholdersFollowTranscriptAndSearch) {
    AppLibrary* model = fixture.library.get();
    auto view = section(fixture);
    auto* empty = view->findChild<EmptyTranscriptView*>();
    auto* noResults = view->findChild<TranscriptNoResultsView*>();
    auto* search = view->header()->search();

    // No transcript: the title alone and the empty card.
    EXPECT_TRUE(empty->isVisibleTo(view.get()));
    // Without a transcript the search field is hidden along with the rows.
    EXPECT_FALSE(search->isVisibleTo(view.get()));

    // A transcript without segments, with a blank search: still the empty card, with the field.
    model->setCurrentTranscript(document({}));
    // Two spaces trim to nothing, so the search stays inactive and the empty card stays up.
    view->setSearchText("  ");
    EXPECT_TRUE(search->isVisibleTo(view.get()));
    EXPECT_TRUE(empty->isVisibleTo(view.get()));
    EXPECT_FALSE(noResults->isVisibleTo(view.get()));
    EXPECT_FALSE(view->hasActiveSearch());

    // An active search on an empty transcript shows the no-results card instead of the empty card.
    view->setSearchText("zzz");
    EXPECT_TRUE(view->hasActiveSearch());
    EXPECT_FALSE(empty->isVisibleTo(view.get()));
    EXPECT_TRUE(noResults->isVisibleTo(view.get()));

    // A search that matches nothing is news a screen reader is told of as the card shows, by its
    // sentence; the card of a transcript not made yet is read where it stands.
    const auto message = [](QWidget* card) {
        return QAccessible::queryAccessibleInterface(
            card->findChild<QLabel*>(QStringLiteral("placeholderMessage")));
    };
    ASSERT_NE(message(noResults), nullptr);
    EXPECT_EQ(message(noResults)->role(), QAccessible::Notification);
    // The announced name is exactly the card's message sentence.
    EXPECT_EQ(message(noResults)->text(QAccessible::Name), noResults->message());
    ASSERT_NE(message(empty), nullptr);
    EXPECT_NE(message(empty)->role(), QAccessible::Notification);
}

TEST_F(TranscriptSectionTest, NoResultsSentenceInEveryLanguage) {
    struct Case {
        std::string language;
        QString title;
        QString message;
    };
    const Case cases[] = {
        {"en-US", "No results", "No transcript segments match this search."},
        {"pt-BR", "Nenhum resultado", "Nenhum trecho da transcrição corresponde a esta busca."},
        {"es-ES", "Sin resultados", "Ningún segmento de la transcripción coincide con esta búsqueda."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Each language gets its own fixture, so the section reads that language from the
        // library's preferred-language list.
        test::LibraryAlone languageFixture({c.language});
        AppLibrary* model = languageFixture.library.get();
        model->setCurrentTranscript(meeting());
        auto view = section(languageFixture);
        // "zzz" matches no text or label in meeting(), which forces the no-results card.
        view->setSearchText("zzz");
        auto* noResults = view->findChild<TranscriptNoResultsView*>();
        ASSERT_TRUE(noResults->isVisibleTo(view.get()));
        EXPECT_EQ(noResults->title(), c.title);
        EXPECT_EQ(noResults->message(), c.message);
    }
}

TEST_F(TranscriptSectionTest, EmptyTranscriptCardSpeaksTheLanguageItIsGiven) {
    // The card is built directly with a language and no section, so only its own texts are
    // checked.
    test::guiApp();
    EXPECT_EQ(EmptyTranscriptView(AppLanguage::spanish).message(),
              "Procesa el audio guardado para crear una transcripción local.");
    EXPECT_EQ(EmptyTranscriptView(AppLanguage::portugueseBrazil).title(), "Transcrição não pronta");
    EXPECT_EQ(EmptyTranscriptView(AppLanguage::english).message(),
              "Process the saved audio to create a local transcript.");
}

TEST_F(TranscriptSectionTest, SpeakerColoursFollowTheDisplayedRows) {
    AppLibrary* model = fixture.library.get();
    model->setCurrentTranscript(document({
        segment(0, 2, "Speaker A", "alpha one"),
        segment(10, 12, "Speaker B", "bravo x"),
        segment(20, 22, "Speaker C", "charlie x"),
        segment(30, 32, "  ", "nobody"),
    }));
    auto view = section(fixture);
    const auto& rows = view->rowModel();
    const auto& palette = SpeakerAccentPalette::accents;
    ASSERT_EQ(rows.displayedCount(), 4);
    // The first three displayed speakers take palette entries 2, 3 and 4 in the order they appear.
    EXPECT_EQ(rows.accent(0), palette[2]);
    EXPECT_EQ(rows.accent(1), palette[3]);
    EXPECT_EQ(rows.accent(2), palette[4]);
    // A label made only of spaces gets this fixed colour instead of a palette entry.
    EXPECT_EQ(rows.accent(3), (RGBAColor{0.58, 0.66, 0.5, 1.0}));

    // Hiding A makes B the first speaker shown: it takes its own stable colour, C the farthest.
    view->setSearchText("x");
    ASSERT_EQ(rows.displayedCount(), 2);
    EXPECT_EQ(rows.segment(0).speakerLabel, "Speaker B");
    EXPECT_EQ(rows.accent(0), palette[3]);
    // Accents are worked out from the labels of the displayed rows only, so C's colour comes from
    // the map over B and C, not from its colour in the full list.
    EXPECT_EQ(rows.accent(1), SpeakerAccentPalette::accentMap({"Speaker B", "Speaker C"}).at("Speaker C"));
    EXPECT_NE(rows.accent(1), palette[4]);
}

TEST_F(TranscriptSectionTest, HeaderPutsTheFieldBesideTheTitleOnlyWhenItFits) {
    AppLibrary* model = fixture.library.get();
    model->setCurrentTranscript(meeting());
    auto view = section(fixture, 700);
    view->show();
    TranscriptHeader* header = view->header();
    QLabel* title = header->title();
    SearchTranscriptVisual* search = header->search();
    // Header geometry is applied through layout after show(), so the test waits for the width
    // instead of reading it at once.
    ASSERT_TRUE(test::waitUntil([&] { return header->width() == 700; }));
    EXPECT_TRUE(header->isOneRow(header->width()));
    // In one row, the field and the title share a vertical centre.
    EXPECT_EQ(search->y() + search->height() / 2, title->y() + title->height() / 2);
    EXPECT_GE(search->width(), SearchTranscriptVisual::kIdealWidth);
    EXPECT_LE(search->width(), SearchTranscriptVisual::kMaximumWidth);
    // The field is flush with the header's right edge; a QRect's right() is width - 1.
    EXPECT_EQ(search->geometry().right(), header->width() - 1);

    // This width holds exactly the title's size hint plus the field's ideal width, with nothing
    // left over for spacing, so the header has to drop to two rows.
    const int narrow = title->sizeHint().width() + SearchTranscriptVisual::kIdealWidth;
    view->resize(narrow, 800);
    ASSERT_TRUE(test::waitUntil([&] { return header->width() == narrow; }));
    EXPECT_FALSE(header->isOneRow(header->width()));
    EXPECT_EQ(search->x(), 0);
    EXPECT_GE(search->y(), title->geometry().bottom() + TranscriptHeader::kLineSpacing);
    // In two rows the header's height follows its heightForWidth at the current width.
    EXPECT_EQ(header->height(), header->heightForWidth(narrow));
}

TEST_F(TranscriptSectionTest, MarkupInTextShowsAndCopiesAsTyped) {
    AppLibrary* model = fixture.library.get();
    model->setCurrentTranscript(document({
        segment(0, 2, "Speaker A", "<b>ok</b> & more"),
        segment(10, 12, "Speaker B", "second"),
    }));
    auto view = section(fixture);
    view->show();
    TranscriptRowsView* rows = view->rowsView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // The model returns the markup as plain characters, not as rich text.
    EXPECT_EQ(rows->model()->index(0, 0).data().toString(), "<b>ok</b> & more");
    rows->setFocus();
    rows->selectionModel()->select(rows->model()->index(0, 0), QItemSelectionModel::Select);
    // Copy goes through the standard key sequence on the focused list, so the test covers the
    // list's own key handling.
    QTest::keySequence(rows, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "<b>ok</b> & more");

    rows->selectAll();
    // Selecting all rows joins their texts with a newline, in row order.
    EXPECT_EQ(rows->selectedText(), "<b>ok</b> & more\nsecond");
}

TEST_F(TranscriptSectionTest, RowsListIsAsTallAsItsRowsAndWrapsLongText) {
    AppLibrary* model = fixture.library.get();
    const std::string longText(600, 'w');
    model->setCurrentTranscript(document({
        segment(std::numeric_limits<double>::quiet_NaN(), 2, "Speaker A", "short"),
        segment(40, 42, "Speaker B", longText),
        segment(80, 82, "Speaker A", "two\nlines"),
    }));
    auto view = section(fixture, 500);
    view->show();
    TranscriptRowsView* rows = view->rowsView();
    ASSERT_TRUE(test::waitUntil([&] { return rows->width() > 0; }));
    const int width = rows->width();
    const auto& model_ = view->rowModel();
    // A start that is not a number reads as the beginning.
    EXPECT_EQ(model_.index(0).data(Qt::AccessibleTextRole).toString(), "Speaker A, 00:00:00, short");
    // The start of 80 s is formatted as 00:01:20.
    EXPECT_EQ(model_.index(2).data(Qt::AccessibleTextRole).toString(), "Speaker A, 00:01:20, two\nlines");
    // The 600-character row wraps onto many lines, so it is more than three times the height of a
    // one-line row.
    EXPECT_GT(model_.rowHeight(1, width), 3 * model_.rowHeight(0, width));
    // The list's height is the sum of its three row heights plus two row gaps, one between each
    // pair of rows.
    EXPECT_EQ(rows->heightForWidth(width), model_.rowHeight(0, width) + model_.rowHeight(1, width) +
                                               model_.rowHeight(2, width) +
                                               2 * TranscriptSegmentRow::kRowSpacing);
    // A line break in the text starts a new line.
    const int lineHeight = QFontMetrics(textStyleFont(TextStyle::body)).height();
    EXPECT_GE(model_.rowHeight(2, width), 2 * lineHeight + TranscriptSegmentRow::kLineSpacing);
    // The widget's actual height is applied later than heightForWidth, so the test waits for the
    // two to agree.
    EXPECT_TRUE(test::waitUntil([&] { return rows->height() == rows->heightForWidth(width); }))
        << rows->height() << " against " << rows->heightForWidth(width);
    // A wider list needs fewer lines for the long row.
    EXPECT_LT(model_.rowHeight(1, width + 300), model_.rowHeight(1, width));
}

TEST_F(TranscriptSectionTest, SearchStartsEmptyForEachRecording) {
    AppLibrary* model = fixture.library.get();
    model->setCurrentTranscript(meeting());
    auto view = section(fixture);
    // "budget" occurs only in the merged first row.
    view->setSearchText("budget");
    EXPECT_EQ(view->filteredSegments().size(), 1u);
    // Selecting any other session id clears the search, and the four rows come back.
    model->setSelectedSessionID(Uuid::generate());
    EXPECT_EQ(view->searchText(), "");
    EXPECT_EQ(view->filteredSegments().size(), 4u);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
