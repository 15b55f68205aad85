#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keln {

// 24-bit colour with red in the low byte: 255 red, 65280 green, 16777215 white.
using Color = std::uint32_t;
inline constexpr Color kBlack = 0, kRed = 255, kGreen = 65280, kBlue = 16711680, kLightGrey = 12632256,
                       kWhite = 16777215;

enum class PenStyle { Solid, Dotted };

// A rectangle that lines are clipped to (twips, left < right, top < bottom).
struct ClipRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ClipRect&) const = default;
};

// One item of a print sequence: a text, a number (printed with its sign place and a
// trailing blank) or a move to column n of the current line.
class PrintItem {
public:
    enum class Kind { Text, Number, Column };
    PrintItem(const char* text) : m_kind(Kind::Text), m_text(text) {}
    PrintItem(std::string text) : m_kind(Kind::Text), m_text(std::move(text)) {}
    PrintItem(double number) : m_kind(Kind::Number), m_number(number) {}
    PrintItem(float number) : m_kind(Kind::Number), m_number(number) {}
    PrintItem(int number) : m_kind(Kind::Number), m_number(number) {}
    static PrintItem column(int n) {
        PrintItem item(0);
        item.m_kind = Kind::Column;
        item.m_column = n;
        return item;
    }
    Kind kind() const { return m_kind; }
    const std::string& text() const { return m_text; }
    double number() const { return m_number; }
    int columnNumber() const { return m_column; }

private:
    Kind m_kind;
    std::string m_text;
    double m_number = 0;
    int m_column = 0;
};

// A surface that values, curves and report pages are drawn on: picture boxes on
// screen, the printer page, a PDF page, or a recorder in tests. Coordinates are twips
// from the top left corner, y downward. The surface keeps a print position that
// printing, lines and rectangles move.
// Where a file path may break across lines: after its separators.
inline constexpr std::string_view kPathBreaks = "/\\";
// Where a sentence in Chinese may break: after its punctuation.
inline constexpr std::string_view kReasonBreaks = "：，、；";

class DrawingSurface {
public:
    virtual ~DrawingSurface() = default;

    virtual double width() const = 0;  // twips
    virtual double height() const = 0; // twips
    // Width of one device pixel in twips (15 on a 96 DPI screen): curves of many samples
    // are reduced to the columns of the device.
    virtual double pixelWidth() const { return 15; }

    // Erases everything and puts the print position at (0, 0).
    void clear();

    double currentX() const { return m_x; }
    double currentY() const { return m_y; }
    void setPosition(double x, double y) {
        m_x = x;
        m_y = y;
    }

    // Prints the items one after the other from the print position. With endLine the
    // position then goes to the start of the next line; otherwise it stays after the
    // last item.
    void print(std::initializer_list<PrintItem> items, bool endLine = true);

    // The text in lines no wider than room in the current font, each broken after the
    // last of the breakAfter characters that fits, else after the last whole character
    // that fits: nothing is cut off. A character wider than room still gets a line.
    std::vector<std::string> wrapLines(const std::string& utf8, double room,
                                       std::string_view breakAfter) const;
    // Prints the text from column n (as PrintItem::column) up to the right edge, its
    // further lines at the same column, and ends the line.
    void printWrapped(int column, const std::string& utf8, std::string_view breakAfter);

    // Prints one text at the print position and ends the line, like print(), but in a
    // smaller font where the current one would run past the right or bottom edge, so
    // that the whole text shows: a value box shows its value whole, however long.
    // Trailing blanks may run past the edge (they show nothing). The font size is left
    // as it was; the size the text got is returned.
    double printFitted(const std::string& text);
    static constexpr double kSmallestFittedFont = 1; // points

    // Lines and rectangles in the given colour or the foreground colour; the print
    // position ends on the end point (a rectangle's lower-right corner). A line is drawn
    // only within the clip rectangle, when one is set.
    void line(double x1, double y1, double x2, double y2, std::optional<Color> color = std::nullopt);
    void rectangle(double x1, double y1, double x2, double y2, std::optional<Color> color = std::nullopt);
    // A rectangle filled with the colour, without outline (the shaded areas of a chart).
    // The print position stays where it was.
    void fill(double x1, double y1, double x2, double y2, Color color);

    // Curves keep to their boxes: a value far off the scale must not cross a title.
    void setClip(std::optional<ClipRect> clip) { m_clip = clip; }
    const std::optional<ClipRect>& clip() const { return m_clip; }

    void setPenWidth(int devicePixels) { m_penWidth = devicePixels < 1 ? 1 : devicePixels; }
    int penWidth() const { return m_penWidth; }
    void setPenStyle(PenStyle style) { m_penStyle = style; }
    PenStyle penStyle() const { return m_penStyle; }
    // While suppressed, drawing moves the print position but leaves no mark.
    void setDrawingVisible(bool visible) { m_visible = visible; }
    bool drawingVisible() const { return m_visible; }
    void setFontSize(double points);
    double fontSize() const { return m_fontSize; }
    void setForeColor(Color color) { m_foreColor = color; }
    Color foreColor() const { return m_foreColor; }

    // Printers and PDF files: ends the page and starts the next one, with the print
    // position at (0, 0). newDocumentPage() starts a page that begins another document
    // on the same output (two print jobs in one PDF file): its number is 1 again.
    void newPage();
    void newDocumentPage();
    int pageNumber() const { return m_pageNumber; }

    // Font metrics of the current font, in twips.
    virtual double textWidth(const std::string& utf8) const = 0;
    virtual double lineHeight() const = 0;
    virtual double averageCharWidth() const = 0;

protected:
    virtual void drawClear() = 0;
    virtual void drawText(double x, double y, const std::string& utf8) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2, Color color) = 0;
    virtual void drawRectangle(double x1, double y1, double x2, double y2, Color color) = 0;
    virtual void drawFill(double x1, double y1, double x2, double y2, Color color) = 0;
    virtual void fontSizeChanged() {}
    // Only paged devices have pages; a picture box ignores it.
    virtual void drawNewPage() {}

private:
    double m_x = 0;
    double m_y = 0;
    int m_penWidth = 1;
    PenStyle m_penStyle = PenStyle::Solid;
    bool m_visible = true;
    double m_fontSize = 9;
    Color m_foreColor = kBlack;
    int m_pageNumber = 1;
    std::optional<ClipRect> m_clip;
};

// The part of the line from (x1, y1) to (x2, y2) inside the rectangle (edges included);
// false when none is, or a coordinate is not finite.
bool clipLine(const ClipRect& clip, double& x1, double& y1, double& x2, double& y2);

} // namespace keln
