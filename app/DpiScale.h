#pragma once
#include <QRect>

// Design geometry is in 96-dpi units; the screen's pixels per inch scale it (integer arithmetic).
class DpiScale {
public:
    explicit DpiScale(int pixelsPerInch = 96) : m_ppi(pixelsPerInch > 0 ? pixelsPerInch : 96) {}
    int ppi() const { return m_ppi; }
    int operator()(int units) const { return units * m_ppi / 96; }
    QRect rect(int left, int top, int width, int height) const
    {
        return QRect((*this)(left), (*this)(top), (*this)(width), (*this)(height));
    }

private:
    int m_ppi;
};
