#pragma once

#include <QString>

#include <array>

class QMenu;
class QWidget;

namespace tevrok {

class DataSet;

// The copy commands of the grids' "复制" submenus and of the reading editor's labels: one text
// to the clipboard as plain text, then "成功复制:" and the text (caption "提示信息"), or on
// any failure "复制失败！" (caption "错误信息").
class FieldCopy {
public:
    enum class Grid { Upload, Register, SendLog };

    // A menu item of a grid's "复制" submenu and the field of the current row it copies.
    struct MenuItem {
        const char* name;
        Grid grid;
        const char* field;
    };
    static constexpr std::array<MenuItem, 12> menuItems{{
        {"registerCopyLedger", Grid::Register, "tzh"},
        {"registerCopyPlatformNumber", Grid::Register, "stationNo"},
        {"registerCopyName", Grid::Register, "hm"},
        {"registerCopyAddress", Grid::Register, "dz"},
        {"uploadCopyLedger", Grid::Upload, "tzh"},
        {"uploadCopyPlatformNumber", Grid::Upload, "stationNo"},
        {"uploadCopyName", Grid::Upload, "hm"},
        {"uploadCopyAddress", Grid::Upload, "dz"},
        {"sendLogCopyLedger", Grid::SendLog, "tzh"},
        {"sendLogCopyPlatformNumber", Grid::SendLog, "stationNo"},
        {"sendLogCopyName", Grid::SendLog, "hm"},
        {"sendLogCopyAddress", Grid::SendLog, "dz"},
    }};

    // An item of a grid's "复制" submenu as the grid shows it: its object name and caption.
    struct CopyItem {
        const char* name;
        const char* caption;
    };
    // Ends a grid's context menu with its "复制" submenu (after a separator, unless the menu is
    // empty or ends with one), named submenuName; items are those of the fields tzh, stationNo,
    // hm and dz in this order, each copying its field of the data set's current row. The boxes
    // it shows have dialogParent as their parent.
    static void addCopyMenu(QMenu& menu, const char* submenuName, const std::array<CopyItem, 4>& items,
                            const DataSet& dataSet, QWidget* dialogParent);

    // The field of the data set's current row as text (NULL and an empty set give ""). A
    // closed data set has no fields, so copying from it fails.
    static bool copyField(QWidget* parent, const DataSet& dataSet, const QString& fieldName);
    // A shown text, as the reading editor's labels copy it.
    static bool copyText(QWidget* parent, const QString& text);

private:
    static void putOnClipboard(const QString& text);
    static void reportCopied(QWidget* parent, const QString& text);
    static void reportFailure(QWidget* parent);
};

} // namespace tevrok
