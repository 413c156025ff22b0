// The anchor of the resting window's figures: a minimal Qt Widgets main window with a table,
// in the program's font, and nothing else.
#include "widgets/FormStyle.h"

#include <QApplication>
#include <QMainWindow>
#include <QTableWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setFont(tevrok::FormStyle::formFont());
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("minimal window"));
    auto* table = new QTableWidget(20, 8, &window);
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 8; ++column)
            table->setItem(row, column, new QTableWidgetItem(QStringLiteral("用户%1").arg(row * 8 + column)));
    window.setCentralWidget(table);
    window.resize(1017, 708);
    window.show();
    return QApplication::exec();
}
