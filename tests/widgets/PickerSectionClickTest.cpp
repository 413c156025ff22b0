#include "widgets/PickerSectionClick.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace tevrok {
namespace {

// A point inside the character at index of the picker's text, found through the edit's own
// mapping, so that it holds for any font.
QPoint insideCharacter(QLineEdit& text, int index)
{
    const int y = text.height() / 2;
    for (int x = 0; x < text.width(); ++x) {
        if (text.cursorPositionAt(QPoint(x, y)) > index)
            return {x - 1, y};
    }
    ADD_FAILURE() << "no character " << index << " in " << text.text().toStdString();
    return {};
}

struct ClickCase {
    const char* name;
    bool date; // a date picker with its calendar, else the time picker of the schedule
    int character;
    QString typed;
    QString expected;
};

void PrintTo(const ClickCase& c, std::ostream* os)
{
    *os << c.name;
}

class PickerSectionClickTest : public ::testing::Test {
protected:
    // The pickers as the pages have them: a time picker "HH:mm:ss", date pickers
    // "yyyy-MM-dd" with a calendar.
    void makePicker(bool date)
    {
        if (date) {
            auto* edit = new QDateEdit(QDate(2024, 3, 5));
            edit->setCalendarPopup(true);
            edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            picker.reset(edit);
        } else {
            auto* edit = new QTimeEdit(QTime(10, 30, 0));
            edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
            picker.reset(edit);
        }
        picker->resize(160, 23);
        PickerSectionClick::install(picker.get());
        picker->show();
        QApplication::setActiveWindow(picker.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(picker.get()));
        text = picker->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
    }

    void clickCharacter(int index) { QTest::mouseClick(text, Qt::LeftButton, {}, insideCharacter(*text, index)); }

    std::unique_ptr<QDateTimeEdit> picker;
    QLineEdit* text = nullptr;
};

class PickerSectionTypingTest : public PickerSectionClickTest, public ::testing::WithParamInterface<ClickCase> {};

// Wherever the click lands in a section, the digits typed next replace that section.
TEST_P(PickerSectionTypingTest, TypingAfterAClickReplacesTheSectionUnderIt)
{
    const ClickCase& c = GetParam();
    makePicker(c.date);
    // The focus is elsewhere in the picker before the click.
    picker->setFocus(Qt::TabFocusReason);
    text->setCursorPosition(text->text().size());

    clickCharacter(c.character);
    QTest::keyClicks(picker.get(), c.typed);

    EXPECT_EQ(picker->text(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sections, PickerSectionTypingTest,
                         ::testing::Values(ClickCase{"FirstDigitOfTheHour", false, 0, "08", "08:30:00"},
                                           ClickCase{"SecondDigitOfTheHour", false, 1, "08", "08:30:00"},
                                           ClickCase{"Minute", false, 4, "08", "10:08:00"},
                                           ClickCase{"Second", false, 6, "45", "10:30:45"},
                                           ClickCase{"Day", true, 9, "08", "2024-03-08"},
                                           ClickCase{"Month", true, 5, "01", "2024-01-05"}),
                         [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// A second click into the section the first one selected selects it again instead of starting a
// drag of the selected text, whose release would take the selection away.
TEST_F(PickerSectionClickTest, ASecondClickIntoTheSelectedSectionKeepsItSelected)
{
    makePicker(false);
    clickCharacter(0);
    clickCharacter(1);
    EXPECT_EQ(text->selectedText(), QStringLiteral("10"));
    QTest::keyClicks(picker.get(), QStringLiteral("08"));
    EXPECT_EQ(picker->time(), QTime(8, 30, 0));
}

} // namespace
} // namespace tevrok
