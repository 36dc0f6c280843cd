#include "mainwindow/ListViews.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QtMath>

#include <algorithm>
#include <array>

#include "mainwindow/Images.h"

namespace stowlark {

namespace {
constexpr int ImageRole = Qt::UserRole;
constexpr int SubItemsRole = Qt::UserRole + 1;
constexpr int PathRole = Qt::UserRole + 2;
}  // namespace

TListView::TListView(const QString& name, int columnWidth, QWidget* parent)
    : QTableWidget(0, 1, parent), columnWidth_(columnWidth) {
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
    setTextElideMode(Qt::ElideNone);
    // The one wide column scrolls by pixels: scrolled by columns it could not scroll at all,
    // and a caption wider than its pane could never be read to its end.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab leaves the list for the next pane; the arrow keys move within it.
    setTabKeyNavigation(false);
    setIconSize(QSize(16, 16));
    fitRowHeight();
}

void TListView::fitRowHeight() {
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(std::max(QFontMetrics(font()).height(), 16) + 3);
}

void TListView::changeEvent(QEvent* event) {
    QTableWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    fitRowHeight();
    setColumnWidth(0, columnWidth_);
    for (int row = 0; row < rowCount(); ++row) fitColumn(row);
}

void TListView::fitColumn(int row) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // One pixel more for the grid line.
    const int width = itemDelegate()->sizeHint(option, model()->index(row, 0)).width() + 1;
    if (width > columnWidth(0)) setColumnWidth(0, width);
}

void TListView::removeAll() {
    setRowCount(0);
    setColumnWidth(0, columnWidth_);
}

int TListView::addItem(const QString& caption, int image, const QStringList& subItems) {
    const int row = rowCount();
    insertRow(row);
    auto* item = new QTableWidgetItem(MainImage(image), caption);
    item->setData(ImageRole, image);
    item->setData(SubItemsRole, subItems);
    setItem(row, 0, item);
    fitColumn(row);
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

namespace {

// Every row as wide as the widest line of the list. The list asks one row for the size of
// all, so the width is kept here. Lines are measured when the list next lays itself out, all
// that came since together: a run adds a line for every file, far more often than the
// window is painted, and lines that the log's limit empties away before then are never
// measured at all.
//
// Lines are drawn without kerning, so that a line of the Latin-1 characters is as wide as
// the sum of its characters' widths, which a table holds: adding up is cheap, laying a line
// out is not. Any other line (a script that joins or combines its characters, a control
// character) is laid out.
class TLineWidths : public QStyledItemDelegate {
public:
    explicit TLineWidths(QListWidget* list) : QStyledItemDelegate(list), list_(list) {
        QAbstractItemModel* model = list->model();
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    // Lines put in among those measured are measured at once; the rest wait.
                    if (first < measured_) {
                        measure(first, last);
                        measured_ += last - first + 1;
                    }
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) {
                    if (first < measured_) measured_ -= std::min(last + 1, measured_) - first;
                });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { forget(); });
        list->installEventFilter(this);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        measurePending();
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return {std::max(size.width(), widest_), size.height()};
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font.setKerning(false);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The list itself is no editor: its keys are its own.
        if (watched != list_) return QStyledItemDelegate::eventFilter(watched, event);
        if (event->type() == QEvent::FontChange) {
            forget();
            advances_.fill(Unknown);
        }
        return false;
    }

private:
    static constexpr qreal Unknown = -1;

    QFont drawnFont() const {
        QFont font = list_->font();
        font.setKerning(false);
        return font;
    }
    void forget() {
        widest_ = 0;
        measured_ = 0;
    }
    void measurePending() const {
        const int count = list_->count();
        if (measured_ >= count) return;
        measure(measured_, count - 1);
        measured_ = count;
    }
    void measure(int first, int last) const {
        const QFont font = drawnFont();
        const QFontMetricsF metrics(font);
        // The margins the item's text keeps on either side.
        const int margins =
            2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1);
        for (int row = first; row <= last; ++row)
            widest_ = std::max(widest_, lineWidth(metrics, list_->item(row)->text()) + margins);
    }
    int lineWidth(const QFontMetricsF& metrics, const QString& line) const {
        qreal width = 0;
        for (const QChar c : line) {
            const char16_t code = c.unicode();
            // Characters of the table, less the controls, which a layout may draw otherwise.
            if (code >= advances_.size() || code < 0x20 || (code >= 0x7F && code < 0xA0))
                return qCeil(metrics.horizontalAdvance(line));
            qreal& advance = advances_[code];
            if (advance == Unknown) advance = metrics.horizontalAdvance(c);
            width += advance;
        }
        // A layout places each character at whole 64ths of a pixel: the sum may fall short
        // of it by a little.
        return qCeil(width) + 1;
    }

    QListWidget* list_;
    mutable int widest_ = 0;
    mutable int measured_ = 0;  // the lines from the first on whose width is in widest_
    mutable std::array<qreal, 256> advances_ = MakeUnknown();

    static std::array<qreal, 256> MakeUnknown() {
        std::array<qreal, 256> table;
        table.fill(Unknown);
        return table;
    }
};

}  // namespace

QString ShownLine(std::string_view line) {
    size_t characters = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;  // inside one
        if (characters++ == LongestShownLine)
            return QString::fromUtf8(line.data(), static_cast<qsizetype>(i)) + QChar(0x2026);
    }
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

void FitLinesToWidest(QListWidget* list) {
    list->setTextElideMode(Qt::ElideNone);
    list->setUniformItemSizes(true);
    list->setItemDelegate(new TLineWidths(list));
}

}  // namespace stowlark
