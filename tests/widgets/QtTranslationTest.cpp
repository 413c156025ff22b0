/*
 * Checks that QtTranslation::install turns Qt's own button texts Chinese, and that it returns null
 * and leaves them English when the translation file is absent or unusable. The tests read the
 * captions of real widgets, through buttonText() for message boxes and through the child buttons
 * of a file dialog. A translator acts on the whole application, so each result is held in an
 * Installed, whose destructor undoes it before the next case.
 */
#include "widgets/QtTranslation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>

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
