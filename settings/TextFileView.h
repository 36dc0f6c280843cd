// A read-only view of a text file in a fixed-pitch font. It reads only the lines in sight,
// from the file itself, and knows where lines start from an index that it builds from the
// end of the file backwards: the end of a log of any size shows at once, the index of the
// rest grows a step at a time while the window is already in use, and the view scrolls over
// the lines indexed so far. The index keeps only every so many line starts, so that a file of
// millions of short lines takes little memory; the others are found again, from the file,
// when their lines are shown. Tabs are expanded to a tab size of 8; there is no caret.
//
// The view shows the file as it was when opened: lines added since are not shown. A file
// that is cut short or rewritten while it is shown is noticed when its lines are read, and
// fileChanged() tells the owner, which opens it again.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QString>

class QTimer;

namespace stowlark {
class TFileStream;
}

namespace stowlark::settings {

class TTextFileView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TTextFileView(QWidget* parent = nullptr);
    ~TTextFileView() override;

    void setFileName(std::string fileName) { fileName_ = std::move(fileName); }
    const std::string& fileName() const { return fileName_; }
    // Opens the file and indexes its last lines, at least a window's worth as far as a few
    // steps reach; the rest is indexed a step at a time afterwards. False (and the view
    // empty) when it cannot be read; openError() then says why.
    bool open();
    const QString& openError() const { return openError_; }
    // Empties the view and lets the file go.
    void close();
    bool isOpen() const { return open_; }
    void scrollToEnd();

    // The lines indexed so far (all of the file's once indexed() is true), the first of them
    // at 0; one of them as it is drawn (tabs expanded), read from the file.
    int lineCount() const { return static_cast<int>(lines_); }
    QString line(int index) const;
    bool indexed() const { return indexed_; }
    // Indexes the rest of the file at once.
    void indexAll();

    // The first line in sight and how many fit.
    int topLine() const;
    int visibleLines() const;

    static constexpr int TabSize = 8;
    // Lines longer than this (in bytes) are read and drawn column by column, only as far as
    // they are in sight, a byte to a column.
    static constexpr int64_t LongLine = 4096;
    // How much of the file one step of the index reads; tests take smaller steps.
    static constexpr int64_t IndexStep = 4 << 20;
    void setIndexStep(int64_t bytes) { indexStep_ = std::max<int64_t>(1, bytes); }
    // The most steps that opening the file, or a window grown taller, takes at once.
    static constexpr int StepsAtOnce = 16;
    // The most of the file that Ctrl+Home indexes at once.
    static constexpr int64_t IndexedAtOnce = 64 << 20;
    // The index keeps where every so many lines start, and where a line starts that lies
    // this many bytes after the one kept before it; the starts in between are found again
    // when their lines are shown.
    static constexpr int64_t MarkLines = 256;
    static constexpr int64_t MarkBytes = 32 << 10;
    // Lines beyond this many, counted from the end, are not shown: a scroll bar counts in int.
    static constexpr int64_t MostLines = INT_MAX / 2;

signals:
    // The file no longer holds what the view read from it before.
    void fileChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A line start the index keeps, with the line's number counted from the file's last
    // line (0).
    struct Mark {
        int64_t start;
        int64_t fromEnd;
    };

    // One step of the index, towards the start of the file; false when the file could not
    // be read as it was.
    bool indexStep();
    void closeLine(int64_t start);
    // Steps until the index holds this many lines, or all of them, or the steps are taken;
    // the lines in sight stay in sight, and a view at either end of the lines stays there.
    void indexAtLeast(int64_t lines, int64_t steps);
    void continueIndex();
    // Where a line starts, by its number counted from the end; -1 when the file has changed.
    int64_t lineStart(int64_t fromEnd) const;
    // Finds again the starts of the lines between a mark and the one before it.
    bool findStarts(size_t mark) const;
    // Where a line's bytes start and end (its line end, or the end of the text); false when
    // the file has changed.
    bool lineRange(int index, int64_t& start, int64_t& end) const;
    // A line of at most LongLine bytes, as drawn; empty when the file has changed.
    QString readLine(int index, int64_t start, int64_t end) const;
    // The columns of a long line that are in sight, a byte to a column.
    QString readColumns(int64_t start, int64_t end, int64_t firstColumn, int64_t columns) const;
    // The bytes at the offset; fewer when the file has become shorter or a part of it cannot
    // be read.
    std::string readAt(int64_t offset, int64_t count) const;
    void noteChanged() const;
    void updateScrollBars();
    int lineHeight() const;
    int columnWidth() const;
    int64_t textWidth() const;
    // How far the text is scrolled to the left, in pixels.
    int64_t scrolledAside() const;

    std::string fileName_;
    bool open_ = false;
    QString openError_;
    std::unique_ptr<TFileStream> file_;
    int64_t bytes_ = 0;  // the file's size when opened
    int64_t end_ = 0;    // where its text ends, without the last line end
    // The line starts kept, the last line's first; the last of them is the start found last,
    // kept only until the next one is found unless it is a mark for good (kept_).
    std::vector<Mark> marks_;
    size_t kept_ = 0;
    int64_t lines_ = 0;  // the lines indexed
    // The index has read the file from scanned_ to its end.
    int64_t scanned_ = 0;
    bool indexed_ = false;
    int64_t indexStep_ = IndexStep;
    // The starts found again last: those between marks_[foundFor_ - 1] and marks_[foundFor_],
    // the later line's first.
    mutable size_t foundFor_ = 0;
    mutable std::vector<int64_t> found_;
    // The line whose start the index has not reached yet: its bytes and columns so far.
    int64_t openBytes_ = 0, openColumns_ = 0;
    int64_t widestColumns_ = 0;  // of the lines indexed, as counted by the index
    int widestDrawn_ = 0;        // of the lines drawn, in pixels
    // Pixels per unit of the horizontal scroll bar: more than one only for a line too wide
    // for an int to count its pixels.
    int64_t sideUnit_ = 1;
    QTimer* indexTimer_;
    mutable bool changed_ = false;     // the file is no longer as it was read
    mutable bool unreadable_ = false;  // a part of it could not be read
};

// The text with each tab replaced by the blanks that reach the next multiple of the tab size.
QString ExpandTabs(const QString& line, int tabSize);

}  // namespace stowlark::settings
