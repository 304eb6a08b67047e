#include "core/geom.hpp"

#include <ostream>

namespace lattiro {

void PrintTo(const Rect& r, std::ostream* os) {
    *os << fmt::format("{}", r);
}
void PrintTo(const Point& p, std::ostream* os) {
    *os << fmt::format("{}", p);
}
void PrintTo(const Window& w, std::ostream* os) {
    *os << fmt::format("{}", w);
}
void PrintTo(const MonitorId& id, std::ostream* os) {
    *os << fmt::format("{}", id);
}
void PrintTo(const MonitorView& v, std::ostream* os) {
    *os << fmt::format("{}", v);
}
void PrintTo(DragMode m, std::ostream* os) {
    *os << fmt::format("{}", m);
}

}  // namespace lattiro
