// The file system as the files selection dialog shows it: a folder tree and the entries of one
// folder. Folders are read on a thread of their own, so that a folder of any size, or one on
// a slow disk, never holds the window up; hidden entries are shown, and a folder that cannot
// be read shows as empty.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QAbstractItemModel>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QThread>

namespace stowlark {

struct FolderEntry {
    QString name;
    bool isFolder = false;
};

using FolderListing = std::shared_ptr<const std::vector<FolderEntry>>;

// Reads folders off the GUI thread and hands each listing, folders first, then by name
// without case, to the callback on the GUI thread.
class FolderReader : public QObject {
public:
    explicit FolderReader(std::function<void(const QString&, FolderListing)> listed);
    ~FolderReader() override;
    void read(const QString& path, bool foldersOnly);

private:
    std::function<void(const QString&, FolderListing)> listed_;
    QThread thread_;
    QObject worker_;
};

// The icons of folders, files and the root folder: the desktop's, or the style's where the
// desktop has no icon theme.
struct EntryIcons {
    EntryIcons();
    QIcon folder, file, root;
};

// "/" and the folders below it; a folder's subfolders are read when it is first opened.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderTreeModel(QObject* parent = nullptr);
    ~FolderTreeModel() override;

    QString filePath(const QModelIndex& index) const;
    // Reads the folders on the way to the path and then reports its index (located).
    void locate(const QString& path);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void located(const QModelIndex& index);

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    void childrenListed(const QString& path, FolderListing entries);
    // Follows the located path as far as the folders read so far reach.
    void advanceLocating();

    std::unique_ptr<Node> top_;  // holds "/"
    FolderReader reader_;
    EntryIcons icons_;
    QString locating_;
};

// The entries of one folder, in one column.
class FolderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FolderListModel(QObject* parent = nullptr);

    // Empties the list and reads the folder; an empty path leaves the list empty.
    void setFolder(const QString& path);
    const QString& folder() const { return folder_; }
    QString fileName(const QModelIndex& index) const;
    QString filePath(const QModelIndex& index) const;
    bool isFolder(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    // The folder's entries are in the list.
    void folderListed();

private:
    void entriesListed(const QString& path, FolderListing entries);

    QString folder_;
    FolderListing entries_;
    FolderReader reader_;
    EntryIcons icons_;
};

// A path below a folder.
QString PathIn(const QString& folder, const QString& name);

}  // namespace stowlark
