#include "platform/RecordingSurface.h"

namespace keln {

double RecordingSurface::textWidth(const std::string& utf8) const {
    double columns = 0;
    for (unsigned char c : utf8) {
        if (c < 0x80)
            columns += 1;
        else if (c >= 0xC0) // lead byte of a multi-byte character: shown double width
            columns += 2;
    }
    return columns * averageCharWidth();
}

std::vector<std::string> RecordingSurface::texts() const {
    std::vector<std::string> result;
    for (const Op& op : m_ops) {
        if (op.kind == Op::Kind::Clear)
            result.clear();
        else if (op.kind == Op::Kind::Text)
            result.push_back(op.text);
    }
    return result;
}

RecordingSurface::Op RecordingSurface::makeOp(Op::Kind kind) const {
    Op op;
    op.kind = kind;
    op.penWidth = penWidth();
    op.penStyle = penStyle();
    op.fontSize = fontSize();
    op.color = foreColor();
    return op;
}

void RecordingSurface::drawClear() { m_ops.push_back(makeOp(Op::Kind::Clear)); }

void RecordingSurface::drawText(double x, double y, const std::string& utf8) {
    Op op = makeOp(Op::Kind::Text);
    op.x1 = x;
    op.y1 = y;
    op.text = utf8;
    m_ops.push_back(op);
}

void RecordingSurface::drawLine(double x1, double y1, double x2, double y2, Color color) {
    Op op = makeOp(Op::Kind::Line);
    op.x1 = x1, op.y1 = y1, op.x2 = x2, op.y2 = y2, op.color = color;
    m_ops.push_back(op);
}

void RecordingSurface::drawRectangle(double x1, double y1, double x2, double y2, Color color) {
    Op op = makeOp(Op::Kind::Rectangle);
    op.x1 = x1, op.y1 = y1, op.x2 = x2, op.y2 = y2, op.color = color;
    m_ops.push_back(op);
}

void RecordingSurface::drawFill(double x1, double y1, double x2, double y2, Color color) {
    Op op = makeOp(Op::Kind::Fill);
    op.x1 = x1, op.y1 = y1, op.x2 = x2, op.y2 = y2, op.color = color;
    m_ops.push_back(op);
}

void RecordingSurface::drawNewPage() { m_ops.push_back(makeOp(Op::Kind::NewPage)); }

} // namespace keln
