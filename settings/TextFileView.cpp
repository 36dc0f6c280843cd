#include "settings/TextFileView.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/Streams.h"

namespace stowlark::settings {

namespace {

constexpr int kMargin = 2;  // pixels left of the text

// The most columns a piece of a line can take: one for each byte that starts a character,
// and a tab as wide as a tab can get.
int64_t MostColumns(const char* bytes, size_t count) {
    int64_t columns = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        columns += (c & 0xC0) != 0x80;
        if (c == '\t') columns += TTextFileView::TabSize - 1;
    }
    return columns;
}

}  // namespace

QString ExpandTabs(const QString& line, int tabSize) {
    if (!line.contains('\t')) return line;
    QString expanded;
    expanded.reserve(line.size() + tabSize);
    for (const QChar c : line) {
        if (c == '\t')
            expanded.append(QString(tabSize - expanded.size() % tabSize, ' '));
        else
            expanded.append(c);
    }
    return expanded;
}

TTextFileView::TTextFileView(QWidget* parent)
    : QAbstractScrollArea(parent), indexTimer_(new QTimer(this)) {
    QFont font(QStringList{"Courier New Cyr", "Courier New", "DejaVu Sans Mono", "Liberation Mono",
                           QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setPointSize(8);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // One step of the index each time the window has nothing else to do.
    indexTimer_->setSingleShot(true);
    indexTimer_->setInterval(0);
    connect(indexTimer_, &QTimer::timeout, this, &TTextFileView::continueIndex);
    updateScrollBars();
}

TTextFileView::~TTextFileView() = default;

bool TTextFileView::open() {
    close();
    try {
        file_ = std::make_unique<TFileStream>(fileName_, fmOpenRead);
        bytes_ = file_->Size();
    } catch (const std::exception& e) {
        file_.reset();
        bytes_ = 0;
        openError_ = QString::fromStdString(e.what());
        return false;
    }
    // The last line end (LF, CR LF or a lone CR) closes the last line.
    const int64_t tailSize = std::min<int64_t>(2, bytes_);
    std::string tail = readAt(bytes_ - tailSize, tailSize);
    if (static_cast<int64_t>(tail.size()) != tailSize) {
        close();
        openError_ = "The file cannot be read.";
        return false;
    }
    end_ = bytes_;
    if (!tail.empty() && tail.back() == '\n') {
        --end_;
        tail.pop_back();
    }
    if (!tail.empty() && tail.back() == '\r') --end_;
    scanned_ = end_;
    indexed_ = bytes_ == 0;
    open_ = true;
    indexAtLeast(visibleLines() + 1, StepsAtOnce);
    updateScrollBars();
    viewport()->update();
    if (!indexed_) indexTimer_->start();
    return true;
}

void TTextFileView::close() {
    indexTimer_->stop();
    file_.reset();
    open_ = false;
    openError_.clear();
    changed_ = unreadable_ = false;
    bytes_ = end_ = scanned_ = lines_ = 0;
    indexed_ = false;
    std::vector<Mark>().swap(marks_);
    kept_ = 0;
    foundFor_ = 0;
    found_.clear();
    openBytes_ = openColumns_ = widestColumns_ = 0;
    widestDrawn_ = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void TTextFileView::scrollToEnd() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

std::string TTextFileView::readAt(int64_t offset, int64_t count) const {
    std::string bytes;
    if (!file_ || count <= 0) return bytes;
    try {
        bytes.resize(static_cast<size_t>(count));
        file_->Seek(offset, soFromBeginning);
        // Fewer bytes than asked only at the end of the file.
        bytes.resize(static_cast<size_t>(file_->Read(bytes.data(), count)));
    } catch (...) {
        bytes.clear();
        unreadable_ = true;
    }
    return bytes;
}

void TTextFileView::noteChanged() const {
    if (changed_) return;
    // The view stops where the file is no longer as it was read. A part that cannot be read
    // (a damaged disk) is no change: opening the file again would meet it again.
    changed_ = true;
    auto* self = const_cast<TTextFileView*>(this);
    self->indexTimer_->stop();
    if (!unreadable_) QTimer::singleShot(0, self, [self] { emit self->fileChanged(); });
}

// ---- The index -----------------------------------------------------------------------------

bool TTextFileView::indexStep() {
    const int64_t from = std::max<int64_t>(0, scanned_ - indexStep_);
    const std::string chunk = readAt(from, scanned_ - from);
    if (static_cast<int64_t>(chunk.size()) != scanned_ - from) {
        noteChanged();
        return false;
    }
    // Backwards from the end of the piece: each line end found closes the line after it. A
    // line's columns count only while it is short: a long one has a column per byte.
    const auto addToOpenLine = [this](const char* bytes, size_t count) {
        openBytes_ += static_cast<int64_t>(count);
        if (openBytes_ <= LongLine) openColumns_ += MostColumns(bytes, count);
    };
    const char* piece = chunk.data();
    size_t upTo = chunk.size();
    while (const void* found = ::memrchr(piece, '\n', upTo)) {
        const size_t at = static_cast<size_t>(static_cast<const char*>(found) - piece);
        addToOpenLine(piece + at + 1, upTo - at - 1);
        closeLine(from + static_cast<int64_t>(at) + 1);
        if (indexed_) return true;  // as many lines as can be shown
        upTo = at;
    }
    addToOpenLine(piece, upTo);
    scanned_ = from;
    if (scanned_ == 0) {
        closeLine(0);
        indexed_ = true;
    }
    return true;
}

void TTextFileView::closeLine(int64_t start) {
    const int64_t fromEnd = lines_++;
    widestColumns_ = std::max(widestColumns_, openBytes_ > LongLine ? openBytes_ : openColumns_);
    openBytes_ = openColumns_ = 0;
    // The start found last stays at the end of the marks until the next one is found; it is
    // kept for good when enough lines or bytes lie between it and the last mark kept.
    const bool keep = marks_.empty() || fromEnd - marks_[kept_].fromEnd >= MarkLines ||
                      marks_[kept_].start - start >= MarkBytes;
    if (marks_.size() > kept_ + 1)
        marks_.back() = {start, fromEnd};
    else
        marks_.push_back({start, fromEnd});
    if (keep) kept_ = marks_.size() - 1;
    // The starts found again between the last two marks are no longer all of them.
    if (foundFor_ + 1 >= marks_.size()) foundFor_ = 0;
    if (lines_ >= MostLines) indexed_ = true;
}

void TTextFileView::indexAtLeast(int64_t lines, int64_t steps) {
    if (indexed_ || changed_ || lines_ >= lines) return;
    QScrollBar* v = verticalScrollBar();
    const bool atEnd = v->value() == v->maximum();
    // At the first line found so far the view follows those found above it, so that it
    // reaches the file's first line; and a bar being dragged stays under the mouse.
    const bool stay = (v->value() == 0 && !atEnd) || v->isSliderDown();
    const int64_t before = lines_;
    for (; steps > 0 && !indexed_ && lines_ < lines && indexStep(); --steps) {
    }
    // The lines found come before those indexed so far: the ones in sight stay in sight.
    const int top = stay ? v->value() : static_cast<int>(v->value() + lines_ - before);
    updateScrollBars();
    v->setValue(atEnd ? v->maximum() : top);
    // A view that stays where it is shows other lines there now.
    if (lines_ != before) viewport()->update();
}

void TTextFileView::continueIndex() {
    indexAtLeast(MostLines, 1);
    if (!indexed_ && !changed_) indexTimer_->start();
}

void TTextFileView::indexAll() {
    indexAtLeast(MostLines, INT64_MAX);
}

// ---- Lines ---------------------------------------------------------------------------------

int64_t TTextFileView::lineStart(int64_t fromEnd) const {
    const auto mark =
        std::lower_bound(marks_.begin(), marks_.end(), fromEnd,
                         [](const Mark& m, int64_t line) { return m.fromEnd < line; });
    if (mark->fromEnd == fromEnd) return mark->start;
    const auto at = static_cast<size_t>(mark - marks_.begin());
    if (!findStarts(at)) return -1;
    return found_[static_cast<size_t>(fromEnd - marks_[at - 1].fromEnd - 1)];
}

bool TTextFileView::findStarts(size_t mark) const {
    if (foundFor_ == mark) return true;
    // The starts between two marks lie within MarkBytes before the later one (else one of
    // them would have been kept), up to the line end before it.
    const Mark& later = marks_[mark - 1];
    const Mark& earlier = marks_[mark];
    const int64_t last = later.start - 1;
    const int64_t from = std::max(earlier.start, later.start - MarkBytes);
    const std::string bytes = readAt(from, last + 1 - from);
    const auto between = static_cast<size_t>(earlier.fromEnd - later.fromEnd - 1);
    found_.clear();
    if (static_cast<int64_t>(bytes.size()) == last + 1 - from && bytes.back() == '\n') {
        size_t upTo = bytes.size() - 1;
        while (found_.size() <= between) {
            const void* end = ::memrchr(bytes.data(), '\n', upTo);
            if (!end) break;
            upTo = static_cast<size_t>(static_cast<const char*>(end) - bytes.data());
            found_.push_back(from + static_cast<int64_t>(upTo) + 1);
        }
    }
    if (found_.size() != between) {
        foundFor_ = 0;
        noteChanged();
        return false;
    }
    foundFor_ = mark;
    return true;
}

bool TTextFileView::lineRange(int index, int64_t& start, int64_t& end) const {
    const int64_t fromEnd = lines_ - 1 - index;
    start = lineStart(fromEnd);
    end = fromEnd == 0 ? end_ : lineStart(fromEnd - 1) - 1;
    return start >= 0 && end >= start;
}

QString TTextFileView::readLine(int index, int64_t start, int64_t end) const {
    // With the line ends on either side, which must still be where the index found them.
    const bool before = start > 0;
    const bool after = index + 1 < lineCount();
    const int64_t from = start - before;
    const std::string bytes = readAt(from, end + after - from);
    const size_t size = static_cast<size_t>(end - start);
    if (bytes.size() != size + before + after || (before && bytes.front() != '\n') ||
        (after && bytes.back() != '\n') || std::memchr(bytes.data() + before, '\n', size)) {
        noteChanged();
        return {};
    }
    QString text = QString::fromUtf8(bytes.data() + before, static_cast<qsizetype>(size));
    if (text.endsWith('\r')) text.chop(1);
    return ExpandTabs(text, TabSize);
}

QString TTextFileView::readColumns(int64_t start, int64_t end, int64_t firstColumn,
                                   int64_t columns) const {
    const int64_t from = std::min(end, start + firstColumn);
    const int64_t count = std::min(columns, end - from);
    std::string bytes = readAt(from, count);
    if (static_cast<int64_t>(bytes.size()) != count || bytes.find('\n') != std::string::npos) {
        noteChanged();
        return {};
    }
    // A tab takes its one column here, as every other byte does.
    std::replace(bytes.begin(), bytes.end(), '\t', ' ');
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString TTextFileView::line(int index) const {
    int64_t start = 0, end = 0;
    if (index < 0 || index >= lineCount() || !lineRange(index, start, end)) return {};
    return end - start <= LongLine ? readLine(index, start, end)
                                   : readColumns(start, end, 0, end - start);
}

// ---- Showing -------------------------------------------------------------------------------

int TTextFileView::lineHeight() const {
    return fontMetrics().lineSpacing();
}

int TTextFileView::topLine() const {
    return verticalScrollBar()->value();
}

int TTextFileView::visibleLines() const {
    return std::max(1, viewport()->height() / lineHeight());
}

int TTextFileView::columnWidth() const {
    return std::max(1, fontMetrics().horizontalAdvance(' '));
}

int64_t TTextFileView::textWidth() const {
    return std::max(widestColumns_ * columnWidth(), int64_t(widestDrawn_)) + 2 * kMargin;
}

int64_t TTextFileView::scrolledAside() const {
    return horizontalScrollBar()->value() * sideUnit_;
}

void TTextFileView::updateScrollBars() {
    const int page = visibleLines();
    verticalScrollBar()->setRange(0, std::max(0, lineCount() - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    // A line without line ends (a binary file) can be wider than a scroll bar counts in
    // pixels: the bar then counts a few pixels a unit.
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width();
    const int64_t aside = scrolledAside();
    const int64_t beyond = open_ ? std::max<int64_t>(0, textWidth() - width) : 0;
    constexpr int64_t mostUnits = INT_MAX / 2;
    sideUnit_ = std::max<int64_t>(1, (beyond + mostUnits - 1) / mostUnits);
    h->setRange(0, static_cast<int>((beyond + sideUnit_ - 1) / sideUnit_));
    h->setPageStep(std::max<int>(1, static_cast<int>(width / sideUnit_)));
    h->setSingleStep(std::max<int>(1, static_cast<int>(columnWidth() / sideUnit_)));
    h->setValue(static_cast<int>(aside / sideUnit_));
}

void TTextFileView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = lineHeight();
    const int64_t x = kMargin - scrolledAside();
    const int first = topLine();
    const int last = std::min(lineCount(), first + viewport()->height() / height + 1);
    // Of a long line only the columns in sight are read. A short line scrolled that far
    // aside is out of sight.
    const int column = columnWidth();
    const int64_t firstColumn = std::max<int64_t>(0, -x) / column;
    const int64_t columns = viewport()->width() / column + 2;
    const bool shortInSight = x > -(INT_MAX / 4);
    int widest = widestDrawn_;
    int y = fontMetrics().ascent();
    // Once the file has changed, nothing more is read until it is opened again.
    for (int i = first; i < last && (!changed_ || unreadable_); ++i, y += height) {
        int64_t start = 0, end = 0;
        if (!lineRange(i, start, end)) continue;
        if (end - start > LongLine) {
            painter.drawText(static_cast<int>(x + firstColumn * column), y,
                             readColumns(start, end, firstColumn, columns));
        } else if (shortInSight) {
            const QString text = readLine(i, start, end);
            painter.drawText(static_cast<int>(x), y, text);
            widest = std::max(widest, fontMetrics().horizontalAdvance(text));
        }
    }
    // The index counts a line's columns at most; a line in sight that is wider still can be
    // scrolled to its end all the same.
    if (widest > widestDrawn_) {
        widestDrawn_ = widest;
        QTimer::singleShot(0, this, &TTextFileView::updateScrollBars);
    }
}

void TTextFileView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (open_) indexAtLeast(visibleLines() + 1, StepsAtOnce);
    updateScrollBars();
}

void TTextFileView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Left: h->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: h->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Home:
        // The start of the file, not of the lines indexed so far: what is left of a small
        // file is indexed at once; at the top of a large one the view follows the index to
        // the first line, and the window goes on answering meanwhile.
        if (control && scanned_ <= IndexedAtOnce) indexAll();
        (control ? v : h)->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End: (control ? v : h)->triggerAction(QAbstractSlider::SliderToMaximum); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace stowlark::settings
