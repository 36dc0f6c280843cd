// The main window's list views: one column without a header, grid lines, whole rows selected,
// one row at a time, read-only; each row has a caption, an image of the image list and
// sub-items (for the group and configuration lists the first one is the full path).
#pragma once

#include <string>
#include <string_view>

#include <QStringList>
#include <QTableWidget>

class QListWidget;

namespace stowlark {

class TListView : public QTableWidget {
    Q_OBJECT
public:
    TListView(const QString& name, int columnWidth, QWidget* parent = nullptr);

    int addItem(const QString& caption, int image, const QStringList& subItems);
    // A row whose only sub-item is a file or folder path. The path is kept byte for byte: a
    // name that is not UTF-8 must still name its file when it is read back.
    int addPathItem(const QString& caption, int image, const std::string& path);
    QString caption(int row) const;
    int image(int row) const;
    void setImage(int row, int image);
    QStringList subItems(int row) const;
    // The path of a path row, else the first sub-item; empty when there is none.
    std::string path(int row) const;
    // The selected row, or -1.
    int selectedRow() const;
    void selectItem(int row);
    void removeAll();

protected:
    // Follows the font, which the user may change.
    void changeEvent(QEvent* event) override;

private:
    void fitRowHeight();
    // The column is as wide as it was made, or as the widest caption: a caption is never cut
    // short, the list scrolls sideways to its end.
    void fitColumn(int row);
    int columnWidth_;
};

// The most characters of a line the window shows: far more than any line naming a path
// holds, and few enough that painting the line costs nothing. A longer line (a
// configuration's description of megabytes) is shown cut short, its end marked with an
// ellipsis; the logs keep the whole text.
constexpr size_t LongestShownLine = 8192;
// The line as the window shows it (UTF-8 in).
QString ShownLine(std::string_view line);

// A list of text lines that never cuts a line short: every row is as wide as the widest
// line, and the list scrolls sideways to its end. The rows keep one size, so that a list of
// thousands of lines lays itself out at once.
void FitLinesToWidest(QListWidget* list);

}  // namespace stowlark
