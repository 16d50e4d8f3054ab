// Short accessors for the four parts of a view's frame; each setter keeps the other three.
#pragma once

#include "platform/ui/View.h"

namespace Frame {

inline double x(const platform::View& v) {
    return v.frame().origin.x;
}
inline double y(const platform::View& v) {
    return v.frame().origin.y;
}
inline double w(const platform::View& v) {
    return v.frame().size.width;
}
inline double h(const platform::View& v) {
    return v.frame().size.height;
}
inline void setX(platform::View& v, double value) {
    auto f = v.frame();
    f.origin.x = value;
    v.setFrame(f);
}
inline void setY(platform::View& v, double value) {
    auto f = v.frame();
    f.origin.y = value;
    v.setFrame(f);
}
inline void setW(platform::View& v, double value) {
    auto f = v.frame();
    f.size.width = value;
    v.setFrame(f);
}
inline void setH(platform::View& v, double value) {
    auto f = v.frame();
    f.size.height = value;
    v.setFrame(f);
}

}  // namespace Frame
