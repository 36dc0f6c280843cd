// The main window's list views: one column without a header, grid lines, whole rows selected,
// one row at a time, read-only; each row has a caption, an image of the image list and
// sub-items (for the group and configuration lists the first one is the full path).
#pragma once

#include <string>

#include <QStringList>
#include <QTableWidget>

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
    void removeAll() { setRowCount(0); }

protected:
    // Follows the font, which the user may change.
    void changeEvent(QEvent* event) override;

private:
    void fitRowHeight();
};

}  // namespace stowlark
