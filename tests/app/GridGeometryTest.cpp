// The three grids of the main window: their geometry settles for every row count and height.
#include "TestInstallation.h"
#include "app/MainWindow.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/WidgetNames.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace names = tevrok::testing::names;

namespace tevrok {
namespace {

using testing::ScriptedDialogs;

// A grid that counts how often it lays itself out.
class CountingGrid : public DataGrid {
public:
    int passes = 0;

protected:
    void updateGeometries() override
    {
        ++passes;
        DataGrid::updateGeometries();
    }
};

// The fields a grid's columns show, as the headers of a data set.
QStringList fieldsOf(const QList<GridColumn>& columns)
{
    QStringList fields;
    for (const GridColumn& column : columns)
        fields << (column.fieldName.isEmpty() ? QStringLiteral("none") : column.fieldName);
    return fields;
}

void fillRows(QStandardItemModel& model, const QStringList& fields, int rows)
{
    model.clear();
    model.setHorizontalHeaderLabels(fields);
    for (int row = 0; row < rows; ++row) {
        QList<QStandardItem*> items;
        for (qsizetype column = 0; column < fields.size(); ++column)
            items << new QStandardItem(QStringLiteral("%1").arg(row * 10 + column));
        model.appendRow(items);
    }
}

void processEvents(int rounds)
{
    for (int round = 0; round < rounds; ++round)
        QApplication::processEvents();
}

TEST(GridGeometry, SettlesForEveryRowCountAndHeight)
{
    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
    window.show();
    QStringList unsettled;
    int mostPasses = 0;
    for (const char* name : {names::uploadGrid, names::registerGrid, names::sendLogGrid}) {
        const auto* shown = window.findChild<DataGrid*>(QString::fromLatin1(name));
        ASSERT_NE(shown, nullptr) << name;
        const QStringList fields = fieldsOf(shown->columns());
        const int rowHeight = shown->verticalHeader()->defaultSectionSize();
        ASSERT_GT(rowHeight, 0);
        for (int rows = 0; rows <= 40; ++rows) {
            // A grid laid out as the window's: its columns, font and width.
            QStandardItemModel model;
            fillRows(model, fields, rows);
            CountingGrid grid;
            grid.setFont(shown->font());
            grid.setModel(&model);
            grid.setColumns(shown->columns());
            grid.setFooterCountField(QStringLiteral("stationNo"));
            grid.resize(shown->width(), rows * rowHeight);
            grid.show();
            processEvents(5);
            // Heights from just the rows to the rows with five rows' worth of header, footer,
            // frame and scroll bar: the last row's edge crosses every point of the footer.
            for (int extra = 0; extra <= 5 * rowHeight; extra += 5) {
                const int height = rows * rowHeight + extra;
                grid.passes = 0;
                grid.resize(shown->width(), height);
                processEvents(5);
                const int settlingPasses = grid.passes;
                mostPasses = std::max(mostPasses, settlingPasses);
                const int range = grid.verticalScrollBar()->maximum();
                const bool barShown = grid.verticalScrollBar()->isVisible();
                processEvents(2);
                if (grid.passes != settlingPasses || grid.verticalScrollBar()->maximum() != range ||
                    grid.verticalScrollBar()->isVisible() != barShown) {
                    unsettled << QStringLiteral("%1: %2 rows, %3 px").arg(QLatin1String(name)).arg(rows).arg(height);
                    break; // this grid's queue grows on; the next count starts afresh
                }
            }
        }
    }
    EXPECT_TRUE(unsettled.isEmpty()) << unsettled.size() << " grids keep laying themselves out:\n"
                                     << unsettled.join(QLatin1Char('\n')).toStdString();
    // A resize lays a grid out a few times over (headers, scroll bars, viewport), no more.
    EXPECT_LE(mostPasses, 8);
}

// Rows whose whole cell lies inside the viewport.
int wholeRowsShown(const DataGrid& grid)
{
    int whole = 0;
    for (int row = 0; row < grid.rowCount(); ++row) {
        const QRect cell = grid.visualRect(grid.model()->index(row, 1));
        if (cell.top() >= 0 && cell.bottom() < grid.viewport()->height())
            ++whole;
    }
    return whole;
}

TEST(GridGeometry, EachGridShowsTwelveWholeRowsAtTheDefaultSize)
{
    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
    window.show();
    auto* pages = window.findChild<QTabWidget*>(names::pages);
    ASSERT_NE(pages, nullptr);
    const struct {
        const char* grid;
        int page;
    } cases[] = {{names::uploadGrid, 0}, {names::registerGrid, 1}, {names::sendLogGrid, 2}};
    for (const auto& c : cases) {
        pages->setCurrentIndex(c.page);
        processEvents(3);
        const auto* shown = window.findChild<DataGrid*>(QString::fromLatin1(c.grid));
        ASSERT_NE(shown, nullptr) << c.grid;
        // The window's grid at its size, over a long list: the scroll bars take their room.
        QStandardItemModel model;
        fillRows(model, fieldsOf(shown->columns()), 40);
        DataGrid grid;
        grid.setFont(shown->font());
        grid.setModel(&model);
        grid.setColumns(shown->columns());
        grid.setFooterCountField(QStringLiteral("stationNo"));
        grid.resize(shown->size());
        grid.show();
        processEvents(5);
        EXPECT_GE(wholeRowsShown(grid), 12) << c.grid << " " << shown->width() << "x" << shown->height();
    }
}

TEST(GridGeometry, TheListsTakeTheRoomOfALargerWindowAndOfTheSplitter)
{
    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
    window.show();
    processEvents(3);
    auto* grid = window.findChild<DataGrid*>(names::uploadGrid);
    auto* logPanel = window.findChild<QWidget*>(names::logPanel);
    auto* splitter = window.findChild<QSplitter*>(names::pagesAndLog);
    ASSERT_TRUE(grid && logPanel && splitter);
    const QSize atDefault = grid->size();

    window.resize(window.size() + QSize(200, 150));
    processEvents(3);
    EXPECT_EQ(grid->size(), atDefault + QSize(200, 150));
    EXPECT_EQ(logPanel->height(), 195) << "the log panel keeps its height";

    // Dragging the splitter 60 pixels down gives the log's room to the list.
    const QList<int> sizes = splitter->sizes();
    splitter->setSizes({sizes.at(0) + 60, sizes.at(1) - 60});
    processEvents(3);
    EXPECT_EQ(logPanel->height(), 195 - 60);
    EXPECT_EQ(grid->height(), atDefault.height() + 150 + 60);
}

// Pixels of dark text on the light cells and headers.
int darkPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
            if (qGray(image.pixel(x, y)) < 100)
                ++count;
        }
    }
    return count;
}

// What a column shows of its title and of a value of its sample's form, in ink.
struct ColumnInk {
    int title = 0;
    int value = 0;
};

ColumnInk inkOfColumn(DataGrid& grid, int column)
{
    const QImage titles = grid.horizontalHeader()->grab().toImage();
    const QImage cells = grid.viewport()->grab().toImage();
    const QHeaderView* header = grid.horizontalHeader();
    const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
    return {darkPixels(titles, section), darkPixels(cells, grid.visualRect(grid.model()->index(0, column)))};
}

TEST(GridGeometry, TitlesAndFixedFormValuesShowWhole)
{
    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
    for (const char* name : {names::uploadGrid, names::registerGrid, names::sendLogGrid}) {
        const auto* shown = window.findChild<DataGrid*>(QString::fromLatin1(name));
        ASSERT_NE(shown, nullptr) << name;
        const QList<GridColumn> columns = shown->columns();
        QStandardItemModel model;
        model.setHorizontalHeaderLabels(fieldsOf(columns));
        QList<QStandardItem*> row;
        for (const GridColumn& column : columns)
            row << new QStandardItem(column.sample);
        model.appendRow(row);
        DataGrid grid;
        grid.setFont(shown->font());
        grid.setModel(&model);
        grid.setColumns(columns);
        // Titles from the left edge, as the values: the text lies at the same place however wide
        // its column is.
        grid.horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Wide enough for every column to lie in view, even widened.
        grid.resize(8000, 200);
        // No cell takes the focus, whose frame would be ink of its own.
        grid.setFocusPolicy(Qt::NoFocus);
        grid.show();
        grid.setCurrentRow(-1); // the text of a selected row is light
        processEvents(3);
        for (int column = 0; column < grid.model()->columnCount(); ++column) {
            if (grid.isColumnHidden(column))
                continue;
            const int width = grid.columnWidth(column);
            EXPECT_EQ(width, shown->columnWidth(column))
                << name << " column " << column << " is laid out as the window's";
            const ColumnInk asShown = inkOfColumn(grid, column);
            grid.setColumnWidth(column, 600);
            processEvents(2);
            const ColumnInk whole = inkOfColumn(grid, column);
            grid.setColumnWidth(column, width);
            const std::string title = columns.at(column).title.toStdString();
            EXPECT_GT(whole.title, 0) << name << " " << title;
            EXPECT_EQ(asShown.title, whole.title) << name << ": the title " << title << " is cut";
            if (!columns.at(column).sample.isEmpty()) {
                EXPECT_GT(whole.value, 0) << name << " " << title;
                EXPECT_EQ(asShown.value, whole.value) << name << ": a value of " << title << " is cut";
            }
        }
    }
}

} // namespace
} // namespace tevrok
