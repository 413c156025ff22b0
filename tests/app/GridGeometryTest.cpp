// The three grids of the main window: their geometry settles for every row count and height.
#include "TestInstallation.h"
#include "app/TForm1.h"
#include "fixtures/ScriptedDialogs.h"
#include "widgets/DBGridEh.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace tevrok {
namespace {

using testing::ScriptedDialogs;

// A grid that counts how often it lays itself out.
class CountingGrid : public DBGridEh {
public:
    int passes = 0;

protected:
    void updateGeometries() override
    {
        ++passes;
        DBGridEh::updateGeometries();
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
    TForm1 window{testing::sharedInstallation().executable()};
    window.show();
    QStringList unsettled;
    int mostPasses = 0;
    for (const char* name : {"DBGridEh1", "DBGridEh2", "DBGridEh3"}) {
        const auto* shown = window.findChild<DBGridEh*>(QString::fromLatin1(name));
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

} // namespace
} // namespace tevrok
