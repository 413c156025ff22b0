#pragma once

#include <QObject>
#include <QPointer>

#include <array>

namespace tevrok {

// The seven commands of the main window that only a super-account login enables: the
// register's "添加/修改" and "删除用户", "保存设置", the three exports and the send log's "撤回".
// Each is a widget or a menu action. A command the window does not have (yet) is skipped.
class GatedCommands {
public:
    static constexpr std::size_t count = 7;
    // The commands' component names, in the order a login enables and disables them.
    static constexpr std::array<const char*, count> names{"Button4",  "Button8",  "Button11", "Button13",
                                                          "Button14", "Button15", "N10"};

    GatedCommands() = default;
    // The commands in the order of names(); nullptr entries are skipped.
    explicit GatedCommands(const std::array<QObject*, count>& commands);

    // The window's children with those names; a widget wins over an action of the same name.
    static GatedCommands findIn(const QObject& window);

    // All seven, in order: the result of a login attempt.
    void setAllEnabled(bool enabled);
    // "关闭" of the login dialog: disables adding/modifying, deleting and saving the settings,
    // and leaves the exports and the withdrawal as they are.
    void withdrawEditing();

private:
    static void setEnabled(QObject* command, bool enabled);

    std::array<QPointer<QObject>, count> commands_{};
};

} // namespace tevrok
