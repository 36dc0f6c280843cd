/*
 * Serves the files dialog's folder tree and entry list from directory listings read on a worker
 * thread. Each model owns a FolderReader, whose read() posts the listing work to a worker object
 * on its own thread; the finished listing is posted back to the reader's thread, where the model's
 * callback takes it. The tree keeps a Node per folder, read once when first expanded, and locate()
 * walks toward a path, reading each unread folder on the way and resuming as listings arrive. The
 * list model shows one folder and drops listings of any other.
 */
#include "editor/FolderModels.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QStyle>

#include "platform/Files.h"

namespace stowlark {

namespace {

// Folders are moved ahead of files with a stable partition, so each group keeps the order
// ListDirectory gave; names cross between QString and bytes in the local file-name encoding.
FolderListing ListFolder(const QString& path, bool foldersOnly) {
    auto entries = std::make_shared<std::vector<FolderEntry>>();
    for (const DirEntry& e : ListDirectory(QFile::encodeName(path).toStdString())) {
        if (foldersOnly && !e.isDirectory) continue;
        entries->push_back({QFile::decodeName(QByteArray::fromStdString(e.name)), e.isDirectory});
    }
    std::stable_partition(entries->begin(), entries->end(),
                          [](const FolderEntry& e) { return e.isFolder; });
    return entries;
}

QIcon DesktopIcon(QAbstractFileIconProvider::IconType type, QStyle::StandardPixmap fallback) {
    const QIcon themed = QFileIconProvider().icon(type);
    return themed.isNull() ? QApplication::style()->standardIcon(fallback) : themed;
}

}  // namespace

// Adds a slash only when the folder lacks one: "/" and "usr" give "/usr", "/usr" and "bin" give
// "/usr/bin".
QString PathIn(const QString& folder, const QString& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

FolderReader::FolderReader(std::function<void(const QString&, FolderListing)> listed)
    : listed_(std::move(listed)) {
    worker_.moveToThread(&thread_);
    thread_.start();
}

FolderReader::~FolderReader() {
    // Listings still on their way are dropped with this object's posted events.
    thread_.quit();
    thread_.wait();
}

void FolderReader::read(const QString& path, bool foldersOnly) {
    QMetaObject::invokeMethod(
        &worker_,
        [this, path, foldersOnly] {
            // Runs on the worker thread; the result goes back through a second queued call to this
            // object, which lives on the thread that made the reader, so listed_ runs there.
            FolderListing entries = ListFolder(path, foldersOnly);
            QMetaObject::invokeMethod(
                this, [this, path, entries] { listed_(path, entries); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

EntryIcons::EntryIcons()
    : folder(DesktopIcon(QAbstractFileIconProvider::Folder, QStyle::SP_DirIcon)),
      file(DesktopIcon(QAbstractFileIconProvider::File, QStyle::SP_FileIcon)),
      root(DesktopIcon(QAbstractFileIconProvider::Drive, QStyle::SP_DriveHDIcon)) {}

// One folder of the tree; its subfolders are read once, when it is first opened.
struct FolderTreeModel::Node {
    // Unread until fetchMore asks, Reading while the listing is on its way, Read once the children
    // are filled; the state keeps a folder from being read twice.
    enum State { Unread, Reading, Read };
    QString name, path;
    Node* parent = nullptr;
    // Position in the parent's children; children are only appended, so it stays valid and gives
    // indexOf its row.
    int row = 0;
    State state = Unread;
    std::vector<std::unique_ptr<Node>> children;

    Node* child(const QString& childName) const {
        for (const auto& c : children)
            if (c->name == childName) return c.get();
        return nullptr;
    }
    Node* add(const QString& childName, const QString& childPath) {
        auto node = std::make_unique<Node>();
        node->name = childName;
        node->path = childPath;
        node->parent = this;
        node->row = static_cast<int>(children.size());
        children.push_back(std::move(node));
        return children.back().get();
    }
};

FolderTreeModel::FolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent),
      top_(std::make_unique<Node>()),
      reader_([this](const QString& path, FolderListing entries) {
          childrenListed(path, std::move(entries));
      }) {
    // top_ is the invisible root, already read, with "/" as its single child, so the view starts
    // with one row.
    top_->state = Node::Read;
    top_->add(QDir::rootPath(), QDir::rootPath());
}

FolderTreeModel::~FolderTreeModel() = default;

FolderTreeModel::Node* FolderTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : top_.get();
}

QModelIndex FolderTreeModel::indexOf(const Node* node) const {
    return node == top_.get() ? QModelIndex() : createIndex(node->row, 0, node);
}

QString FolderTreeModel::filePath(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index)->path : QString();
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    if (column != 0 || row < 0 || row >= static_cast<int>(node->children.size())) return {};
    return indexOf(node->children[row].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
    return child.isValid() ? indexOf(nodeOf(child)->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    return static_cast<int>(nodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Node* node = nodeOf(index);
    if (role == Qt::DisplayRole) return node->name;
    if (role == Qt::DecorationRole) return node->parent == top_.get() ? icons_.root : icons_.folder;
    return {};
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    // Until a folder is read it is assumed to have subfolders, so the view offers an expander that
    // leads to fetchMore.
    return node->state != Node::Read || !node->children.empty();
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const {
    return nodeOf(parent)->state == Node::Unread;
}

void FolderTreeModel::fetchMore(const QModelIndex& parent) {
    Node* node = nodeOf(parent);
    if (node->state != Node::Unread) return;
    // Marked before the read is sent, so a second fetchMore or advanceLocating does not read it
    // again.
    node->state = Node::Reading;
    reader_.read(node->path, true);
}

void FolderTreeModel::childrenListed(const QString& path, FolderListing entries) {
    // The listing finds its node by walking from "/" through the path's parts, as "/usr/share"
    // gives "usr" then "share"; a path not found is dropped.
    Node* node = top_->children.front().get();
    for (const QString& part : path.split('/', Qt::SkipEmptyParts))
        if (!node || !(node = node->child(part))) return;
    // Only a node awaiting its listing takes it, so a late or repeated listing adds no duplicate
    // rows.
    if (node->state != Node::Reading) return;
    const QModelIndex at = indexOf(node);
    if (!entries->empty()) {
        beginInsertRows(at, 0, static_cast<int>(entries->size()) - 1);
        for (const FolderEntry& e : *entries) node->add(e.name, PathIn(node->path, e.name));
        endInsertRows();
    }
    node->state = Node::Read;
    // A folder without subfolders loses its expander.
    emit dataChanged(at, at);
    advanceLocating();
}

void FolderTreeModel::locate(const QString& path) {
    // cleanPath resolves "." and "..", as "/usr/../etc" becomes "/etc", so each part names a real
    // child; a new call replaces any path still being located.
    locating_ = QDir::cleanPath(path);
    advanceLocating();
}

void FolderTreeModel::advanceLocating() {
    if (locating_.isEmpty()) return;
    Node* node = top_->children.front().get();
    for (const QString& part : locating_.split('/', Qt::SkipEmptyParts)) {
        // Stops at the first folder not yet read: fetchMore starts its read, or does nothing while
        // one is under way, and childrenListed calls back here when it arrives.
        if (node->state != Node::Read) {
            fetchMore(indexOf(node));
            return;
        }
        node = node->child(part);
        if (!node) {
            // A missing folder ends the search without a located signal.
            locating_.clear();
            return;
        }
    }
    locating_.clear();
    emit located(indexOf(node));
}

FolderListModel::FolderListModel(QObject* parent)
    : QAbstractListModel(parent), reader_([this](const QString& path, FolderListing entries) {
          entriesListed(path, std::move(entries));
      }) {}

void FolderListModel::setFolder(const QString& path) {
    beginResetModel();
    folder_ = path;
    entries_.reset();
    // The reset empties the view at once; rowCount stays 0 until the listing arrives.
    endResetModel();
    if (!path.isEmpty()) reader_.read(path, false);
}

void FolderListModel::entriesListed(const QString& path, FolderListing entries) {
    // Listings of a folder no longer shown are dropped.
    if (path != folder_) return;
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
    emit folderListed();
}

int FolderListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !entries_ ? 0 : static_cast<int>(entries_->size());
}

QString FolderListModel::fileName(const QModelIndex& index) const {
    return index.isValid() && index.row() < rowCount() ? (*entries_)[index.row()].name : QString();
}

QString FolderListModel::filePath(const QModelIndex& index) const {
    const QString name = fileName(index);
    return name.isEmpty() ? QString() : PathIn(folder_, name);
}

bool FolderListModel::isFolder(const QModelIndex& index) const {
    return index.isValid() && index.row() < rowCount() && (*entries_)[index.row()].isFolder;
}

QVariant FolderListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const FolderEntry& entry = (*entries_)[index.row()];
    if (role == Qt::DisplayRole) return entry.name;
    if (role == Qt::DecorationRole) return entry.isFolder ? icons_.folder : icons_.file;
    return {};
}

}  // namespace stowlark
