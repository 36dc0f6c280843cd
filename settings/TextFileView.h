// A read-only view of a text file in a fixed-pitch font: it reads the whole file when it is
// opened and paints only the lines in sight, so that a log of any length shows at once.
// Tabs are expanded to a tab size of 8; there is no caret.
#pragma once

#include <string>

#include <QAbstractScrollArea>
#include <QStringList>

namespace stowlark::settings {

class TTextFileView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TTextFileView(QWidget* parent = nullptr);

    void setFileName(std::string fileName) { fileName_ = std::move(fileName); }
    const std::string& fileName() const { return fileName_; }
    // Reads the file; false (and the view empty) when it cannot be read.
    bool open();
    // Empties the view.
    void close();
    bool isOpen() const { return open_; }
    void scrollToEnd();

    const QStringList& lines() const { return lines_; }
    // The first line in sight and how many fit.
    int topLine() const;
    int visibleLines() const;

    static constexpr int TabSize = 8;
    // Lines longer than this are drawn column by column, as far as they are in sight.
    static constexpr qsizetype LongLine = 4096;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateScrollBars();
    int lineHeight() const;
    int columnWidth() const;
    int lineWidth(const QString& line) const;

    std::string fileName_;
    QStringList lines_;
    int textWidth_ = 0;
    bool open_ = false;
};

// The text with each tab replaced by the blanks that reach the next multiple of the tab size.
QString ExpandTabs(const QString& line, int tabSize);

}  // namespace stowlark::settings
