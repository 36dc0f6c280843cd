#include "mainwindow/ListViews.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>

#include "mainwindow/Images.h"

namespace stowlark {

namespace {
constexpr int ImageRole = Qt::UserRole;
constexpr int SubItemsRole = Qt::UserRole + 1;
constexpr int PathRole = Qt::UserRole + 2;
}  // namespace

TListView::TListView(const QString& name, int columnWidth, QWidget* parent)
    : QTableWidget(0, 1, parent) {
    setObjectName(name);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(false);
    setColumnWidth(0, columnWidth);
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setIconSize(QSize(16, 16));
    fitRowHeight();
}

void TListView::fitRowHeight() {
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(std::max(QFontMetrics(font()).height(), 16) + 3);
}

void TListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) fitRowHeight();
    QTableWidget::changeEvent(event);
}

int TListView::addItem(const QString& caption, int image, const QStringList& subItems) {
    const int row = rowCount();
    insertRow(row);
    auto* item = new QTableWidgetItem(MainImage(image), caption);
    item->setData(ImageRole, image);
    item->setData(SubItemsRole, subItems);
    setItem(row, 0, item);
    return row;
}

int TListView::addPathItem(const QString& caption, int image, const std::string& path) {
    const int row = addItem(caption, image, {QString::fromStdString(path)});
    item(row, 0)->setData(PathRole, QByteArray::fromStdString(path));
    return row;
}

QString TListView::caption(int row) const {
    const QTableWidgetItem* i = item(row, 0);
    return i ? i->text() : QString();
}

int TListView::image(int row) const {
    const QTableWidgetItem* i = item(row, 0);
    return i ? i->data(ImageRole).toInt() : -1;
}

void TListView::setImage(int row, int image) {
    if (QTableWidgetItem* i = item(row, 0)) {
        i->setData(ImageRole, image);
        i->setIcon(MainImage(image));
    }
}

QStringList TListView::subItems(int row) const {
    const QTableWidgetItem* i = item(row, 0);
    return i ? i->data(SubItemsRole).toStringList() : QStringList();
}

std::string TListView::path(int row) const {
    const QTableWidgetItem* i = item(row, 0);
    if (!i) return {};
    if (const QVariant raw = i->data(PathRole); raw.isValid())
        return raw.toByteArray().toStdString();
    const QStringList s = subItems(row);
    return s.isEmpty() ? std::string() : s.front().toStdString();
}

int TListView::selectedRow() const {
    const QList<QTableWidgetItem*> items = selectedItems();
    return items.isEmpty() ? -1 : items.front()->row();
}

void TListView::selectItem(int row) {
    if (row < 0 || row >= rowCount()) return;
    setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace stowlark
