#include "settings/TextFileView.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <climits>

#include "platform/Files.h"

namespace stowlark::settings {

namespace {
constexpr int kMargin = 2;  // pixels left of the text
}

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

TTextFileView::TTextFileView(QWidget* parent) : QAbstractScrollArea(parent) {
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
    updateScrollBars();
}

bool TTextFileView::open() {
    close();
    const std::optional<std::string> text = ReadFileText(fileName_);
    if (!text) return false;
    // Lines end with LF or CR LF; the last line end closes the last line.
    QString all = QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
    if (all.endsWith('\n')) all.chop(1);
    if (all.endsWith('\r')) all.chop(1);
    if (!text->empty()) lines_ = all.split('\n');
    qsizetype longest = 0;
    int widest = -1;
    for (int i = 0; i < lines_.size(); ++i) {
        QString& line = lines_[i];
        if (line.endsWith('\r')) line.chop(1);
        line = ExpandTabs(line, TabSize);
        if (line.size() > longest) {
            longest = line.size();
            widest = i;
        }
    }
    textWidth_ = widest < 0 ? 0 : lineWidth(lines_[widest]) + 2 * kMargin;
    open_ = true;
    updateScrollBars();
    viewport()->update();
    return true;
}

void TTextFileView::close() {
    lines_.clear();
    textWidth_ = 0;
    open_ = false;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void TTextFileView::scrollToEnd() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

int TTextFileView::lineHeight() const {
    return fontMetrics().lineSpacing();
}

int TTextFileView::topLine() const {
    return verticalScrollBar()->value();
}

int TTextFileView::visibleLines() const {
    return std::max(1, viewport()->height() / lineHeight());
}

void TTextFileView::updateScrollBars() {
    const int lines = static_cast<int>(lines_.size());
    const int page = visibleLines();
    verticalScrollBar()->setRange(0, std::max(0, lines - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    const int width = viewport()->width();
    horizontalScrollBar()->setRange(0, std::max(0, textWidth_ - width));
    horizontalScrollBar()->setPageStep(width);
    horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(' '));
}

int TTextFileView::columnWidth() const {
    return std::max(1, fontMetrics().horizontalAdvance(' '));
}

int TTextFileView::lineWidth(const QString& line) const {
    if (line.size() <= LongLine) return fontMetrics().horizontalAdvance(line);
    // Too long to lay out: a file without line ends (a binary one) can be one line wider
    // than a scroll bar counts.
    return static_cast<int>(std::min<qint64>(line.size() * qint64(columnWidth()), INT_MAX / 2));
}

void TTextFileView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = lineHeight();
    const int x = kMargin - horizontalScrollBar()->value();
    const int first = topLine();
    const int last =
        std::min<int>(static_cast<int>(lines_.size()), first + viewport()->height() / height + 1);
    // Of a long line only the columns in sight are laid out.
    const int column = columnWidth();
    const int firstColumn = std::max(0, -x) / column;
    const int columns = viewport()->width() / column + 2;
    int y = fontMetrics().ascent();
    for (int i = first; i < last; ++i, y += height) {
        if (lines_[i].size() <= LongLine)
            painter.drawText(x, y, lines_[i]);
        else
            painter.drawText(x + firstColumn * column, y, lines_[i].mid(firstColumn, columns));
    }
}

void TTextFileView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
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
    case Qt::Key_Home: (control ? v : h)->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: (control ? v : h)->triggerAction(QAbstractSlider::SliderToMaximum); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace stowlark::settings
