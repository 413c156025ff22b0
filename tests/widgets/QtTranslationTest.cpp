#include "widgets/QtTranslation.h"

#include "widgets/Dialogs.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>

#include <gtest/gtest.h>

namespace tevrok {
namespace {

// A button's caption without its keyboard mnemonic: "是(&Y)" reads 是, "&OK" reads OK.
QString buttonText(QMessageBox::StandardButton which)
{
    // The box is never shown. It is built anew on each call, so its captions come from whatever
    // translator is installed at that moment. It holds just these four buttons; button() returns
    // null for one that is not among them.
    QMessageBox box(QMessageBox::Question, QStringLiteral("询问"), QStringLiteral("退出程序吗？"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    // The bracketed form is tried first and has to end the caption, so it goes as a whole;
    // otherwise only the ampersand is dropped.
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)$|&"));
    return box.button(which)->text().remove(mnemonic);
}

// Takes an installed translation out again, so that the next test starts from Qt's own texts.
struct Installed {
    QTranslator* translator;
    // Runs as well when a failed ASSERT leaves the test early. A null translator means nothing was
    // installed, so there is nothing to undo.
    ~Installed()
    {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
};

TEST(QtTranslation, StandardButtonsAndFileDialogsReadChinese)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Checked before install(), so that a missing Qt file is reported as a setup problem and not
    // as a failure of the code under test.
    ASSERT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("qtbase_zh_CN.qm"))))
        << "scripts/setup installs Qt's translations into " << folder.toStdString();
    const Installed installed{QtTranslation::install(*QCoreApplication::instance())};
    ASSERT_NE(installed.translator, nullptr);

    const std::pair<QMessageBox::StandardButton, const char*> cases[] = {
        {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}};
    for (const auto& [which, text] : cases)
        EXPECT_EQ(buttonText(which), QString::fromUtf8(text)) << text;

    QFileDialog dialog(nullptr, QStringLiteral("导出"));
    // A native dialog has no QPushButton children for findChildren() to return.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // In open mode the accepting button would not read 保存.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList buttons;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        buttons << button->text();
    // A search in the joined captions still matches if one carries a mnemonic, as in 保存(&S).
    EXPECT_TRUE(buttons.join(QLatin1Char(' ')).contains(QStringLiteral("保存"))) << buttons.join(' ').toStdString();
    EXPECT_TRUE(buttons.join(QLatin1Char(' ')).contains(QStringLiteral("取消"))) << buttons.join(' ').toStdString();
}

// The tests run in the C locale: the program's locale still gives the date pickers' calendars
// Chinese month and day names, and the file dialogs Chinese dates.
TEST(QtTranslation, TheChineseLocaleNamesTheCalendarsMonthsAndDaysInChinese)
{
    ASSERT_EQ(QLocale::system().language(), QLocale::C) << "the test's own locale";
    const QLocale before;
    QtTranslation::useChineseLocale();
    QDateEdit picker;
    picker.setCalendarPopup(true);
    picker.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker.setDate(QDate(2026, 12, 7));
    const QCalendarWidget* calendar = picker.calendarWidget();
    ASSERT_NE(calendar, nullptr);
    const auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("十二月"));
    const auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    // The first row of the month's table holds the day names, from the locale's first day on.
    QStringList names;
    for (int column = 0; column < days->model()->columnCount(); ++column)
        names << days->model()->index(0, column).data().toString();
    EXPECT_EQ(names.join(u' ').trimmed(), QStringLiteral("周日 周一 周二 周三 周四 周五 周六"));
    EXPECT_EQ(picker.text(), QStringLiteral("2026-12-07")) << "the picker's own format stays";

    // The export's save dialog lists the files of its folder with their dates in the same locale
    // (Qt's file list would write them in the system's), and still gives the name typed.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("用户信息表.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QDateTime modified(QDate(2026, 12, 7), QTime(15, 4));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    QString shownDate;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        const auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        // The folder is read on a thread of Qt's.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QAbstractItemModel* model = list->model();
                for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
                    if (model->index(row, 0, list->rootIndex()).data().toString() == QStringLiteral("用户信息表.txt"))
                        shownDate = model->index(row, 3, list->rootIndex()).data().toString();
                return !shownDate.isEmpty();
            },
            5000));
        // As its 保存 button does.
        static_cast<QDialog*>(dialog)->accept();
    });
    MessageBoxDialogs dialogs;
    QString filter;
    const QString chosen =
        dialogs.saveFileName(nullptr,
                             {QStringLiteral("导出"), folder.filePath(QStringLiteral("新表")),
                              QStringLiteral("Excel (*.xls);;文本 (*.txt)"), QStringLiteral("文本 (*.txt)")},
                             &filter);
    EXPECT_EQ(shownDate, QStringLiteral("2026/12/7 15:04"));
    EXPECT_EQ(QFileInfo(chosen).fileName(), QStringLiteral("新表"));
    EXPECT_EQ(QFileInfo(chosen).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    EXPECT_EQ(filter, QStringLiteral("文本 (*.txt)"));
    QLocale::setDefault(before);
}

TEST(QtTranslation, AMissingTranslationLeavesTheEnglishTexts)
{
    QTemporaryDir empty;
    // The first folder exists but holds no translation; the second does not exist at all.
    const QString cases[] = {empty.path(), empty.filePath(QStringLiteral("missing"))};
    for (const QString& folder : cases) {
        const Installed installed{QtTranslation::install(*QCoreApplication::instance(), folder)};
        EXPECT_EQ(installed.translator, nullptr) << folder.toStdString();
        EXPECT_EQ(buttonText(QMessageBox::Ok), QStringLiteral("OK"));
    }

    // A file of that name that is no translation is not one either.
    QFile broken(empty.filePath(QStringLiteral("qtbase_zh_CN.qm")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a translation");
    // Closing writes the buffered text to disk before install() looks at the file.
    broken.close();
    const Installed installed{QtTranslation::install(*QCoreApplication::instance(), empty.path())};
    EXPECT_EQ(installed.translator, nullptr);
    EXPECT_EQ(buttonText(QMessageBox::Cancel), QStringLiteral("Cancel"));
}

} // namespace
} // namespace tevrok
