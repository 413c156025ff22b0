/*
 * Drives a DataGrid over in-memory item models and checks what it shows, paints and signals.
 * Models filled by fillRows hold cells such as "hm-2", field name and record number, so the text
 * read back through grid.model() tells which field and record ended up in a cell. GridTest gives
 * its tests a filled, configured and exposed grid; the other tests build their own model where
 * size, paging, flags or read counts matter. Painting is checked by grabbing an image and counting
 * pixels of a colour inside a cell's rectangle. Input is sent as synthetic key, mouse and
 * context-menu events, and signal spies count what the grid reports.
 */
#include "widgets/DataGrid.h"
#include "fixtures/WidgetNames.h"
#include "widgets/DataGridFooter.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace names = tevrok::testing::names;

namespace tevrok {
namespace {

// The order gives the model's column numbers: stationNo is 0, tzh 1, hm 2 and dz 3. CountingModel
// indexes this list by column as well, so its column count has to stay at four with it.
const QStringList uploadFields = {QStringLiteral("stationNo"), QStringLiteral("tzh"), QStringLiteral("hm"),
                                  QStringLiteral("dz")};

// The upload list's columns as the window lays them out, with one field the data set lacks.
QList<GridColumn> uploadColumns()
{
    // The field names differ in case from the model's headers on purpose, and "zs" is not among
    // them. An empty field name makes the row number column, width 0 leaves the width to the
    // title, and the last value says whether the column is visible.
    return {
        {QStringLiteral("序号"), QString(), 0, true},
        {QStringLiteral("平台编号"), QStringLiteral("STATIONNO"), 101, true},
        {QStringLiteral("用户名"), QStringLiteral("hm"), 0, true},
        {QStringLiteral("台账号"), QStringLiteral("Tzh"), 71, false},
        {QStringLiteral("读数"), QStringLiteral("zs"), 60, true},
    };
}

void fillRows(QStandardItemModel& model, int rows)
{
    // clear() resets the model and drops the headers with the rows, so the grid sees a data set
    // without fields until the labels are set again. Tests use this as the reopening of a data
    // set.
    model.clear();
    model.setHorizontalHeaderLabels(uploadFields);
    for (int row = 0; row < rows; ++row) {
        QList<QStandardItem*> items;
        for (const QString& field : uploadFields)
            items << new QStandardItem(QStringLiteral("%1-%2").arg(field).arg(row));
        model.appendRow(items);
    }
}

// A grid on the upload list's columns over a standard model, shown offscreen.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The model has its fields and rows before the grid gets it. The count field is given in
        // lower case, so the footer tests also depend on names being matched regardless of case.
        fillRows(model, 5);
        grid.setObjectName(names::uploadGrid);
        grid.setModel(&model);
        grid.setColumns(uploadColumns());
        grid.setFooterCountField(QStringLiteral("stationno"));
        grid.resize(600, 300);
        grid.show();
        // Geometry, painting and focus checks need a window that has really been laid out, so a
        // grid that is never exposed fails here instead of in each test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    // Row and column are positions in the grid's own model, not in the standard model: grid column
    // 1 shows model column 0.
    QString cell(int row, int column) const { return grid.model()->index(row, column).data().toString(); }
    // The point is in viewport coordinates, so mouse events using it must be sent to
    // grid.viewport() and not to the grid.
    QPoint cellCentre(int row, int column) const { return grid.visualRect(grid.model()->index(row, column)).center(); }

    // Declared before the grid so that it is destroyed after it; the grid keeps working on this
    // model until its own destructor runs.
    QStandardItemModel model;
    DataGrid grid;
};

TEST_F(GridTest, ShowsConfiguredColumnsInOrderWithTitlesAndWidths)
{
    const QAbstractItemModel* shown = grid.model();
    ASSERT_EQ(shown->columnCount(), 5);
    const QStringList titles = {"序号", "平台编号", "用户名", "台账号", "读数"};
    for (int column = 0; column < titles.size(); ++column)
        EXPECT_EQ(shown->headerData(column, Qt::Horizontal).toString(), titles.at(column)) << column;

    // Grid column 1 asks for "STATIONNO", which matches the header "stationNo" in model column 0,
    // and record 2 holds "stationNo-2" there.
    EXPECT_EQ(cell(2, 1), "stationNo-2") << "field names are matched ignoring case";
    EXPECT_EQ(cell(2, 2), "hm-2");
    EXPECT_EQ(cell(2, 3), "tzh-2");
    EXPECT_EQ(cell(2, 4), "") << "a field the data set lacks shows an empty column";

    EXPECT_EQ(grid.columnWidth(1), 101);
    // A column without a width is as wide as its title needs, and little more.
    const int titleWidth = grid.horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("用户名"));
    // Both bounds are needed: the lower one catches a title that is cut off, the upper one a
    // default section width used in place of the title's.
    EXPECT_GT(grid.columnWidth(2), titleWidth);
    EXPECT_LT(grid.columnWidth(2), titleWidth + 20);
    EXPECT_FALSE(grid.isColumnHidden(1));
    EXPECT_TRUE(grid.isColumnHidden(3));

    // The field is still missing when the grid paints it.
    EXPECT_FALSE(grid.grab().isNull());
}

TEST_F(GridTest, KeepsColumnLayoutWhenTheDataSetIsReopened)
{
    grid.horizontalHeader()->resizeSection(2, 150); // as a drag by the user does
    fillRows(model, 3);                             // reset, then the fields arrive as headers

    EXPECT_EQ(grid.columnWidth(1), 101);
    EXPECT_EQ(grid.columnWidth(2), 150);
    EXPECT_TRUE(grid.isColumnHidden(3));
    // The column was configured with width 0, so the 150 can only come from the resized section:
    // columns() reports the present layout, not the one handed in.
    EXPECT_EQ(grid.columns().at(2).width, 150);
    EXPECT_EQ(cell(1, 1), "stationNo-1") << "fields are found again after the reopen";
}

TEST_F(GridTest, FollowsFieldsThatMoveInTheDataSet)
{
    // stationNo moves from model column 0 to 1 and hm from 2 to 3. A grid that kept the old column
    // numbers would show the new empty column under the station title.
    model.insertColumn(0);
    model.setHorizontalHeaderItem(0, new QStandardItem(QStringLiteral("xh")));
    EXPECT_EQ(cell(1, 1), "stationNo-1");
    EXPECT_EQ(cell(1, 2), "hm-1");
}

TEST(GridRowNumbers, ColumnWithoutFieldShowsPlainOneBasedPositions)
{
    QStandardItemModel model;
    fillRows(model, 1200);
    DataGrid grid;
    grid.setModel(&model);
    grid.setColumns(uploadColumns());
    // The rows from 999 on matter most: a number handed over as an integer would be displayed as
    // "1,000" in this locale, so the grid has to supply its row numbers in a form the delegate
    // does not group.
    const struct {
        int row;
        const char* text;
    } cases[] = {{0, "1"}, {1, "2"}, {999, "1000"}, {1199, "1200"}};
    // As the cell shows it in the users' locale, which groups the digits of plain numbers.
    const auto* delegate = qobject_cast<const QStyledItemDelegate*>(grid.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    for (const auto& c : cases)
        EXPECT_EQ(delegate->displayText(grid.model()->index(c.row, 0).data(), chinese), c.text) << c.row;

    // Records 0 and 1 go, so record 2 now stands in row 0: its number becomes 1 while its station
    // cell still reads "stationNo-2".
    model.removeRows(0, 2);
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), "1") << "positions, not record numbers";
    EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "stationNo-2");
}

TEST(GridFlagColumn, ShowsYesOrNoWhateverTypeTheFlagHasAndNothingWithoutOne)
{
    // The flag may arrive as bool, integer or text. The text "0" is the awkward case, being a
    // non-empty string that still means no, and an invalid QVariant must stay blank and not turn
    // into a no.
    const struct {
        const char* name;
        QVariant flag;
        QString shown;
    } cases[] = {
        {"a bit", true, QStringLiteral("是")},
        {"a cleared bit", false, QStringLiteral("否")},
        {"an integer", 1, QStringLiteral("是")},
        {"a zero", 0, QStringLiteral("否")},
        {"a text zero", QStringLiteral("0"), QStringLiteral("否")},
        {"no value", QVariant(), QString()},
    };
    QStandardItemModel model;
    model.setHorizontalHeaderLabels({QStringLiteral("autobit")});
    for (const auto& c : cases) {
        // The model takes ownership of the item. One row is appended per case, in order, so the
        // row number below also indexes cases.
        auto* item = new QStandardItem;
        item->setData(c.flag, Qt::EditRole);
        model.appendRow(item);
    }
    DataGrid grid;
    grid.setModel(&model);
    grid.setColumns(
        {{QStringLiteral("自动模式"), QStringLiteral("autobit"), 66, true, QString(), GridColumn::Form::YesNo}});
    for (int row = 0; row < model.rowCount(); ++row) {
        SCOPED_TRACE(cases[row].name);
        const QModelIndex shown = grid.model()->index(row, 0);
        EXPECT_EQ(shown.data().toString(), cases[row].shown);
        EXPECT_FALSE(shown.data(Qt::CheckStateRole).isValid()) << "a flag column has no check box";
    }
}

TEST_F(GridTest, FooterCountFollowsResetsInsertionsAndRemovals)
{
    // Grid column 1 shows stationNo, the field the fixture counts; the other columns' footers stay
    // empty.
    const int countColumn = 1;
    EXPECT_EQ(grid.footerText(countColumn), "5");
    EXPECT_EQ(grid.footerText(0), "");
    EXPECT_EQ(grid.footerText(2), "");

    // The steps follow one running total: 5 rows plus 2 make 7, less 3 make 4. Then a reset brings
    // 1234 rows, and removing them must leave a "0", not an empty footer.
    model.insertRows(5, 2);
    EXPECT_EQ(grid.footerText(countColumn), "7");
    EXPECT_EQ(grid.footer()->accessibleDescription(), "行数 7");
    model.removeRows(0, 3);
    EXPECT_EQ(grid.footerText(countColumn), "4");
    fillRows(model, 1234);
    EXPECT_EQ(grid.footerText(countColumn), "1234") << "plain number, no group separator";
    model.removeRows(0, 1234);
    EXPECT_EQ(grid.footerText(countColumn), "0");

    // dz exists in the data set but not in uploadColumns(), so the count has no column to stand
    // under, and the old count must disappear from column 1 too.
    grid.setFooterCountField(QStringLiteral("dz")); // no column shows dz
    for (int column = 0; column < grid.model()->columnCount(); ++column)
        EXPECT_EQ(grid.footerText(column), "") << column;
}

// A list read a page at a time: the grid asks its model for the next page as the view reaches
// the end, and the footer shows the list's length once given (nothing before), not the rows held.
TEST(GridPagedList, AsksForTheNextPageAtTheEndAndShowsTheListsLength)
{
    // Offers more rows until 150 are held, 50 to a page, so three pages complete the list.
    struct Pages : QStandardItemModel {
        bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && rowCount() < 150; }
        void fetchMore(const QModelIndex& parent) override
        {
            if (parent.isValid())
                return;
            // Counts the requests for a page, which lets the test tell a fetch caused by the view
            // from rows that were there before.
            ++asked;
            for (int row = 0; row < 50; ++row)
                appendRow({new QStandardItem(QStringLiteral("P%1").arg(rowCount())), new QStandardItem()});
        }
        int asked = 0;
    } pages;
    pages.setHorizontalHeaderLabels({QStringLiteral("stationNo"), QStringLiteral("tzh")});
    // The first page is loaded by hand, as an opened list would have it. It also raises asked to
    // 1, which is why the test later compares with a saved value and not with zero.
    pages.fetchMore({});
    DataGrid grid;
    grid.setModel(&pages);
    grid.setColumns({{QStringLiteral("平台编号"), QStringLiteral("stationNo"), 100, true},
                     {QStringLiteral("台账号"), QStringLiteral("tzh"), 100, true}});
    grid.setFooterCountField(QStringLiteral("stationNo"));
    grid.resize(300, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    EXPECT_EQ(grid.footerText(0), "50");
    // An empty optional means the length is unknown, which blanks the footer. It does not fall
    // back to the 50 rows held.
    grid.setListLength(std::nullopt);
    EXPECT_EQ(grid.footerText(0), "") << "a length not yet counted";
    grid.setListLength(150);
    EXPECT_EQ(grid.footerText(0), "150");

    const int asked = pages.asked;
    grid.setFocus();
    // Ctrl+End moves to the last row held, row 49, which brings the view to its end and makes it
    // ask for more. The events are processed afterwards so that queued work is done before the
    // checks.
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_GT(pages.asked, asked) << "the end of the rows held asked for no more";
    EXPECT_GT(pages.rowCount(), 50);
    // The footer keeps the length it was given while the number of rows held is still growing.
    EXPECT_EQ(grid.footerText(0), "150");
}

// Pixels of dark text on a light background.
int darkPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    // QRect's bottom and right are the last coordinates inside the rectangle, hence the inclusive
    // comparisons.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 100)
                ++count;
        }
    }
    return count;
}

TEST_F(GridTest, FooterStaysUnderTheRowsAndTheLastRowCanBeReached)
{
    // 200 rows do not fit into a grid 300 pixels high, so the vertical scroll bar appears and the
    // footer competes with the rows for space.
    fillRows(model, 200);
    QApplication::processEvents(); // the scroll bars appear through queued layout
    const QRect footer = grid.footer()->geometry();
    const QRect rows = grid.viewport()->geometry();
    EXPECT_TRUE(grid.footer()->isVisible());
    EXPECT_GT(footer.height(), 0);
    // bottom() is the last pixel line of the rows, so the footer starting one below it means
    // neither a gap nor an overlap.
    EXPECT_EQ(footer.top(), rows.bottom() + 1);
    EXPECT_EQ(footer.right(), rows.right());
    EXPECT_EQ(grid.verticalHeader()->geometry().bottom(), rows.bottom()) << "row indicator ends with the rows";

    // The count is painted in the cell under its column, lined up with the header.
    const QImage painted = grid.footer()->grab().toImage();
    const auto footerCell = [&](int column) {
        // The header gives section positions relative to the viewport, while the grabbed image
        // starts at the footer's left edge. The difference between the two left edges converts one
        // into the other.
        const int left = rows.left() - footer.left() + grid.horizontalHeader()->sectionViewportPosition(column);
        // Two pixels are left out on each side so that border lines are not counted as text:
        // column 1, 101 wide, is searched over 97 pixels.
        return QRect(left + 2, 2, grid.columnWidth(column) - 4, footer.height() - 4);
    };
    EXPECT_GT(darkPixels(painted, footerCell(1)), 5);
    EXPECT_EQ(darkPixels(painted, footerCell(0)), 0);
    EXPECT_EQ(darkPixels(painted, footerCell(2)), 0);

    // Row 199 is the last one. If the viewport reached behind the footer, scrolling to its end
    // would still leave this row covered.
    grid.setCurrentRow(199);
    QApplication::processEvents();
    const QRect last = grid.visualRect(grid.model()->index(199, 1));
    EXPECT_GE(last.top(), 0);
    EXPECT_LE(last.bottom(), grid.viewport()->height() - 1) << "the last row is not hidden behind the footer";
    EXPECT_EQ(grid.verticalScrollBar()->value(), grid.verticalScrollBar()->maximum());
}

// Pixels of a text colour blended into the white cell background: green dominates.
int greenPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Text edges are blended with the background, so an exact colour match would miss
            // them. Half of (0, 128, 0) on white is about (127, 191, 127), a lead of 64, and
            // counts; a fifth of it leads by only about 26 and does not.
            if (pixel.green() - pixel.red() > 40 && pixel.green() - pixel.blue() > 40)
                ++count;
        }
    }
    return count;
}

TEST_F(GridTest, PaintsRowsInTheColourTheHookGives)
{
    const QColor manual(0, 128, 0);
    // Row 3 is selected and is also one of the rows the hook colours, which sets the hook's colour
    // against the highlight's.
    grid.setCurrentRow(3);
    const auto rowRect = [this](int row) { return grid.visualRect(grid.model()->index(row, 2)); };

    grid.setRowTextColour([&](int row) -> std::optional<QColor> {
        if (row == 1 || row == 3)
            return manual;
        return std::nullopt;
    });
    QImage painted = grid.viewport()->grab().toImage();
    EXPECT_GT(greenPixels(painted, rowRect(1)), 5) << "hook's row in green";
    EXPECT_EQ(greenPixels(painted, rowRect(0)), 0) << "other rows in the ordinary colour";
    EXPECT_EQ(greenPixels(painted, rowRect(2)), 0);
    EXPECT_EQ(greenPixels(painted, rowRect(3)), 0) << "the selected row keeps the highlight's text";

    bool manualMode = true;
    // This hook answers according to manualMode, which it reads at each call. Changing the
    // variable tells the grid nothing, so refreshRowColours() has to follow before the new answer
    // can be relied on to show.
    grid.setRowTextColour(
        [&](int) -> std::optional<QColor> { return manualMode ? std::optional<QColor>(manual) : std::nullopt; });
    painted = grid.viewport()->grab().toImage();
    EXPECT_GT(greenPixels(painted, rowRect(0)), 5);
    manualMode = false;
    grid.refreshRowColours();
    painted = grid.viewport()->grab().toImage();
    EXPECT_EQ(greenPixels(painted, rowRect(0)), 0) << "back to the ordinary colour";
}

TEST_F(GridTest, SelectionStaysVisibleWithoutFocus)
{
    QPalette colours = grid.palette();
    // Active and inactive highlights are made clearly different, since a style with equal ones
    // would let the test pass without the grid doing anything. The grid is expected to replace the
    // inactive pair with the active one inside setPalette().
    colours.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0, 200));
    colours.setColor(QPalette::Inactive, QPalette::Highlight, QColor(230, 230, 230));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0, 0, 0));
    grid.setPalette(colours);

    EXPECT_EQ(grid.palette().color(QPalette::Inactive, QPalette::Highlight), QColor(0, 0, 200));
    EXPECT_EQ(grid.palette().color(QPalette::Inactive, QPalette::HighlightedText),
              grid.palette().color(QPalette::Active, QPalette::HighlightedText));

    grid.setCurrentRow(2);
    grid.clearFocus();
    const QImage painted = grid.viewport()->grab().toImage();
    const QRect selected = grid.visualRect(grid.model()->index(2, 4)); // an empty cell: background only
    EXPECT_EQ(painted.pixelColor(selected.center()), QColor(0, 0, 200));
}

TEST_F(GridTest, KeysMoveWholeRowsAndSayTheyDid)
{
    QSignalSpy byKey(&grid, &DataGrid::rowMovedByKey);
    // Neither a row set by the program nor one chosen with the mouse may count as a move by key.
    // The click leaves row 1 as the start for the table below.
    grid.setCurrentRow(2);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(1, 2));
    EXPECT_EQ(byKey.count(), 0) << "only the keyboard's moves";

    // The entries form a chain, each starting from the row the one before it reached: Down goes
    // from 1 to 2, End to 4, and Down again stays on 4 and must not signal. Page Down gets from 0
    // to 4 because the five rows fit into one page. Reordering entries changes the expected rows.
    const struct {
        Qt::Key key;
        int row;
        bool moved;
    } keys[] = {
        {Qt::Key_Down, 2, true},     {Qt::Key_End, 4, true},    {Qt::Key_Down, 4, false},
        {Qt::Key_Up, 3, true},       {Qt::Key_Home, 0, true},   {Qt::Key_Up, 0, false},
        {Qt::Key_PageDown, 4, true}, {Qt::Key_PageUp, 0, true}, {Qt::Key_Right, 0, false},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(static_cast<int>(k.key));
        byKey.clear();
        QTest::keyClick(&grid, k.key);
        EXPECT_EQ(grid.currentRow(), k.row);
        // A mismatch has to stop here, as the next check reads the first recorded signal and there
        // may be none.
        ASSERT_EQ(byKey.count(), k.moved ? 1 : 0);
        if (k.moved) {
            EXPECT_EQ(byKey.at(0).at(0).toInt(), k.row);
        }
    }
}

TEST_F(GridTest, EnterOrF2AsksToOpenTheCurrentRow)
{
    QSignalSpy opened(&grid, &DataGrid::rowOpenKeyPressed);
    grid.setCurrentRow(3);
    // The keypad's Enter comes with the keypad modifier, which must not be taken for a modified
    // key, whereas Shift+Return must open nothing.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } keys[] = {
        {Qt::Key_Return, Qt::NoModifier, true}, {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_F2, Qt::NoModifier, true},     {Qt::Key_Return, Qt::ShiftModifier, false},
        {Qt::Key_Space, Qt::NoModifier, false},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(static_cast<int>(k.key));
        opened.clear();
        QTest::keyClick(&grid, k.key, k.modifiers);
        ASSERT_EQ(opened.count(), k.opens ? 1 : 0);
        if (k.opens) {
            EXPECT_EQ(opened.at(0).at(0).toInt(), 3);
        }
        EXPECT_EQ(grid.currentRow(), 3);
    }

    opened.clear();
    // The headers stay but no row does, so there is no current row to open.
    fillRows(model, 0);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(opened.count(), 0) << "no row, nothing to open";
}

TEST_F(GridTest, TheCellWithTheFocusIsFramedInTheSelectedRow)
{
    // The frame depends on the keyboard focus, and a widget has that only while its window is
    // active; hence the wait before setFocus().
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.setFocus();
    grid.setCurrentRow(2);
    // Column 4 shows a field the data set lacks: an empty cell, the highlight alone.
    grid.setCurrentIndex(grid.model()->index(2, 4));
    // Selected text is drawn in this same colour, so the count tells a frame from text only in a
    // cell without text.
    const QColor frame = grid.palette().color(QPalette::Active, QPalette::HighlightedText);
    const auto framePixels = [&](int column) {
        const QImage painted = grid.viewport()->grab().toImage();
        const QRect cellRect = grid.visualRect(grid.model()->index(2, column));
        int count = 0;
        for (int y = cellRect.top(); y <= cellRect.bottom(); ++y)
            for (int x = cellRect.left(); x <= cellRect.right(); ++x)
                count += painted.pixelColor(x, y) == frame ? 1 : 0;
        return count;
    };
    EXPECT_GT(framePixels(4), 10);

    QTest::keyClick(&grid, Qt::Key_Left); // the row number's column, still row 2
    EXPECT_EQ(grid.currentRow(), 2);
    EXPECT_EQ(framePixels(4), 0) << "the frame went with the focus";

    grid.setCurrentIndex(grid.model()->index(2, 4));
    grid.clearFocus();
    EXPECT_EQ(framePixels(4), 0) << "no frame on a grid without the focus";
}

TEST_F(GridTest, ReportsTheCurrentRowAndDoubleClicks)
{
    EXPECT_EQ(grid.currentRow(), 0) << "an opened data set stands on its first row";
    QSignalSpy changes(&grid, &DataGrid::currentRowChanged);
    QSignalSpy doubleClicks(&grid, &DataGrid::rowDoubleClicked);
    // Takes the signal off the spy, so that the following count of 1 means one new signal. The spy
    // must not be empty, which is why a count is asserted before each use.
    const auto lastChange = [&] { return changes.takeLast().at(0).toInt(); };

    grid.setCurrentRow(3);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(lastChange(), 3);
    EXPECT_TRUE(grid.selectionModel()->isRowSelected(3, {}));

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(1, 2));
    EXPECT_EQ(grid.currentRow(), 1);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(lastChange(), 1);

    QTest::keyClick(&grid, Qt::Key_Down);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(lastChange(), 2);

    // A double-click arrives as press, release, double-click, release.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(4, 1));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(4, 1));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, cellCentre(4, 1));
    ASSERT_EQ(doubleClicks.count(), 1);
    EXPECT_EQ(doubleClicks.at(0).at(0).toInt(), 4);
    // The click moved the current row to 4 and was recorded as a change, which must not be mixed
    // up with the signal from the removal.
    changes.clear();

    model.removeRows(0, 1); // above the current row 4: it becomes row 3
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(lastChange(), 3);
    EXPECT_EQ(grid.model()->index(grid.currentRow(), 1).data().toString(), "stationNo-4");

    // Records 1 to 4 remain, so row 1 holds record 2. Once it is removed record 3 moves up: the
    // row number is still 1, yet the change has to be signalled because the record is another one.
    grid.setCurrentRow(1);
    changes.clear();
    model.removeRows(1, 1); // the current row itself: the next row takes its place, reported once
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_EQ(lastChange(), 1);
    EXPECT_EQ(grid.model()->index(1, 1).data().toString(), "stationNo-3");

    // An emptied list reports row -1, once, however many rows went.
    model.removeRows(0, model.rowCount());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(lastChange(), -1);
    EXPECT_EQ(grid.currentRow(), -1);

    // The reset and the new rows together give a single signal for row 0; the cleared state in
    // between must not be reported as another -1.
    fillRows(model, 3);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(lastChange(), 0);
}

TEST_F(GridTest, ContextMenuOpensFromMouseAndKeyboard)
{
    QMenu menu;
    QAction* send = menu.addAction(QStringLiteral("单次发送"));
    menu.addSeparator();
    QMenu* copy = menu.addMenu(QStringLiteral("复制"));
    copy->addAction(QStringLiteral("台账号"));
    grid.setContextMenu(&menu);
    QSignalSpy sent(send, &QAction::triggered);

    const QPoint at = cellCentre(2, 1);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
    // sendEvent() returns only when the event has been handled, so the menu must open without
    // blocking. One run in its own event loop would keep the test from reaching the key presses
    // below.
    QApplication::sendEvent(grid.viewport(), &click);
    ASSERT_TRUE(menu.isVisible());
    // Down selects the first item of the freshly opened menu, and Return triggers it and closes
    // the menu.
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_EQ(sent.count(), 1) << "the menu's items are reachable from the keyboard";
    EXPECT_FALSE(menu.isVisible());

    grid.setCurrentRow(3);
    // The event carries the grid's top left corner as its position. The menu must ignore that and
    // open at the current row, which may be far from it.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), grid.mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(&grid, &key);
    ASSERT_TRUE(menu.isVisible());
    const QRect current = grid.visualRect(grid.model()->index(3, 1));
    EXPECT_EQ(menu.pos().y(), grid.viewport()->mapToGlobal(current.bottomLeft()).y()) << "under the current row";
    menu.close();

    grid.setContextMenu(nullptr);
    QContextMenuEvent none(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid.viewport(), &none);
    EXPECT_FALSE(menu.isVisible());
}

TEST_F(GridTest, TabMovesTheFocusIntoAndOutOfTheGrid)
{
    QWidget window;
    auto* before = new QWidget(&window);
    // A plain QWidget does not accept focus by default, so without this policy Tab would pass over
    // both neighbours.
    before->setFocusPolicy(Qt::StrongFocus);
    // Widgets take their place in the tab order as they join the window, so the grid must be added
    // between the two others.
    grid.setParent(&window);
    auto* after = new QWidget(&window);
    after->setFocusPolicy(Qt::StrongFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();

    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(grid.hasFocus());
    QTest::keyClick(&grid, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus()) << "Tab does not move between the grid's cells";
    // As a child it would be deleted by the window's destructor at the end of the test, though it
    // is a member of the fixture and not on the heap.
    grid.setParent(nullptr); // the fixture owns the grid
}

// A data set of many rows that counts how often its cells are read.
class CountingModel : public QAbstractTableModel {
public:
    explicit CountingModel(int rows) : rows_(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Counted before the role is looked at, since a view asks for many roles per cell and each
        // request costs the data set a call.
        ++reads;
        if (role != Qt::DisplayRole)
            return {};
        return QStringLiteral("%1-%2").arg(uploadFields.at(index.column())).arg(index.row());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The grid finds its fields by these header texts, as it does with the standard model.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return uploadFields.at(section);
        return {};
    }
    // Mutable because data() is const and still has to count.
    mutable long long reads = 0;

private:
    int rows_;
};

TEST(GridManyRows, PaintReadsOnlyTheVisibleCells)
{
    CountingModel model(100000);
    DataGrid grid;
    grid.setModel(&model);
    grid.setColumns(uploadColumns());
    grid.setFooterCountField(QStringLiteral("stationNo"));
    grid.resize(600, 400);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Going to the last row shows that the cost does not grow with the number of rows above the
    // visible ones.
    grid.setCurrentRow(99999);
    QApplication::processEvents();

    // Leaves out the reads made while the grid was set up, shown and scrolled, so that the limit
    // applies to one painting alone.
    model.reads = 0;
    const QPixmap painted = grid.grab();
    EXPECT_FALSE(painted.isNull());
    // About 20 visible rows of 5 columns, each cell asked for a dozen roles.
    EXPECT_LT(model.reads, 3000);
    EXPECT_EQ(grid.footerText(1), "100000");
    EXPECT_EQ(grid.model()->index(99999, 0).data().toString(), "100000");
}

} // namespace
} // namespace tevrok
